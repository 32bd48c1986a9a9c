#include "lobby/screens/lobby_screens.h"

#include "base/log.h"
#include "engine/back_layer.h"
#include "engine/engine.h"
#include "lobby/screens/create_nickname_frame.h"
#include "lobby/screens/login_frame.h"
#include "lobby/screens/screens.h"
#include "platform/window.h"

namespace lobby {

std::string LobbyScreens::GetAccountText() { return g_pLoginFrame ? g_pLoginFrame->GetAccountText() : std::string(); }

std::string LobbyScreens::GetPasswordText() { return g_pLoginFrame ? g_pLoginFrame->GetPasswordText() : std::string(); }

bool LobbyScreens::GetSavePassword() { return g_pLoginFrame && g_pLoginFrame->IsSavePasswordChecked(); }

void LobbyScreens::SetLoginFields(const char* account, const char* password, bool savePassword)
{
  // The session asks only when nothing typed is overwritten: the fields and the box as saved.
  if (g_pLoginFrame && !g_pLoginFrame->LoadSavedAccount(account, password))
    g_pLoginFrame->SetSavePasswordChecked(savePassword);
}

void LobbyScreens::SetInfoText(const char* text)
{
  if (g_pLoginFrame)
    g_pLoginFrame->SetInfoText(text);
}

void LobbyScreens::ShowCreateCharacterForm(const BYTE* packet, int length)
{
  if (g_pCreateNickNameFrame)
    g_pCreateNickNameFrame->ShowForm(packet, length);
}

void LobbyScreens::InvalidateWindow()
{
  if (g_Engine.root)
    ::InvalidateWindow();
}

void LobbyScreens::TickRoot()
{
  if (g_pBackLayer)
    g_pBackLayer->OnTick();
  // A notice the session has just queued is shown by the UI thread's loop before its next
  // message: make sure one comes.
  if (LogNoticePending() && g_Engine.hwnd)
    PostMessageA(g_Engine.hwnd, WM_NULL, 0, 0);
}

DWORD LobbyScreens::TicksUntilChange() { return g_pBackLayer ? g_pBackLayer->TicksUntilChange() : 0; }

void LobbyScreens::SkipTicks(DWORD n)
{
  if (g_pBackLayer)
    g_pBackLayer->SkipIdleTicks(n);
}

LobbyScreens& TheLobbyScreens()
{
  static LobbyScreens screens;
  return screens;
}

}  // namespace lobby
