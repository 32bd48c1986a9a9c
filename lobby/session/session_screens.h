// What the session needs of the screens: the login dialog's fields and label, the
// create-character form, the window it posts to, and the engine tick. The lobby's screens
// implement it; tests implement it with plain fields.
#pragma once
#include <string>
#include "platform/ticks.h"
#include "platform/types.h"

namespace lobby {

// The login dialog's information label while no login runs (its first text too).
inline constexpr char kLoginIdleInfoText[] = "如果您还没有注册账号，请立即注册。";

class SessionScreens {
public:
  virtual ~SessionScreens() = default;

  // The login dialog.
  virtual std::string GetAccountText() = 0;
  virtual std::string GetPasswordText() = 0;
  virtual bool GetSavePassword() = 0;
  // Fills the account and password fields and sets or clears the save-password box. The session
  // calls it only when it overwrites nothing the player typed (both fields empty, or the account
  // field already holding the saved name and the password field empty), so an implementation
  // just sets the three.
  virtual void SetLoginFields(const char* account, const char* password, bool savePassword) = 0;
  // The dialog's information label.
  virtual void SetInfoText(const char* text) = 0;

  // The create-character dialog's form: the body of a login reply with result 6, a whole
  // addition-info message of length bytes. Called before the session posts 1227 with 6.
  virtual void ShowCreateCharacterForm(const BYTE* packet, int length) = 0;

  // Marks the whole client area for redrawing.
  virtual void InvalidateWindow() = 0;
  // One engine tick of the root layer (updates and draws every layer).
  virtual void TickRoot() = 0;
  // Ticks the root may leave out before the next that changes anything (0: the next one does;
  // kTicksNever: none until something else happens), and leaving out n of them. Screens without
  // layers keep these defaults: every tick counts.
  virtual DWORD TicksUntilChange() { return 0; }
  virtual void SkipTicks(DWORD) {}

  // Posts a message to the main window; the lobby keeps this default (PostMessageA).
  virtual bool PostToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

// The screens of a session that has none (no window yet, a benchmark, a tool): reads give
// nothing, writes go nowhere, posts are dropped. Derive from it to watch only what matters.
class NullSessionScreens : public SessionScreens {
public:
  std::string GetAccountText() override { return {}; }
  std::string GetPasswordText() override { return {}; }
  bool GetSavePassword() override { return false; }
  void SetLoginFields(const char*, const char*, bool) override {}
  void SetInfoText(const char*) override {}
  void ShowCreateCharacterForm(const BYTE*, int) override {}
  void InvalidateWindow() override {}
  void TickRoot() override {}
  bool PostToWindow(HWND, UINT, WPARAM, LPARAM) override { return false; }
};

}  // namespace lobby
