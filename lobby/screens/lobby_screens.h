// The session's view of the lobby's screens: the login dialog's fields, label and box, the
// create-character form, and the engine's root. The one implementation of SessionScreens.
#pragma once
#include "lobby/session/session_screens.h"

namespace lobby {

class LobbyScreens : public SessionScreens {
public:
  std::string GetAccountText() override;
  std::string GetPasswordText() override;
  bool GetSavePassword() override;
  void SetLoginFields(const char* account, const char* password, bool savePassword) override;
  void SetInfoText(const char* text) override;
  void ShowCreateCharacterForm(const BYTE* packet, int length) override;
  void InvalidateWindow() override;
  void TickRoot() override;
  DWORD TicksUntilChange() override;
  void SkipTicks(DWORD n) override;
};

// The process's instance, handed to the session by the first-size set-up.
LobbyScreens& TheLobbyScreens();

}  // namespace lobby
