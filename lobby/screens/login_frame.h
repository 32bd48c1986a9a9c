// The login dialog: the first screen of the lobby. A background chosen by the current site,
// seven buttons, the save-password box, the information label the session reports through,
// and the account and password fields.
#pragma once
#include <string>

#include "engine/static_layer.h"

class ButtonLayer;
class CheckButtonLayer;
class EditInputLayer;
class StaticTextLayer;

namespace lobby {

class GameFrameLayer : public StaticLayer {
public:
  // Where the dialog's children sit, relative to the frame.
  static constexpr POINT kMinimisePos{518, 0};
  static constexpr POINT kClosePos{554, 0};
  static constexpr POINT kLoginPos{84, 280};
  static constexpr POINT kHomePagePos{302, 63};
  static constexpr POINT kBuyGoldPos{409, 63};
  static constexpr POINT kRegisterPos{93, 63};
  static constexpr POINT kGetPasswordPos{196, 63};
  static constexpr POINT kSavePasswordPos{111, 237};
  static constexpr POINT kInfoPos{24, 104};
  static constexpr POINT kAccountPos{102, 148};
  static constexpr POINT kPasswordPos{102, 202};

  GameFrameLayer();
  ~GameFrameLayer() override;

  // Builds the frame and its children under parent (which does not list it as a child: the
  // root shows it in its frame slot). Gives the focus to the account field. The keyboard's
  // order: account, password, the save-password box, login, the four site buttons left to
  // right, the announcement page, minimise, close.
  bool Create(const char* name, BaseLayer* parent);
  // The frame takes the window's client size; the children go to their places.
  void Layout();

  void OnSpecialFrameTime() override {}
  // Id 5 (the client area was resized) lays the dialog out; always 1.
  int OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;
  // Enter in a field counts as the login button; the save-password box toggles here.
  void OnChildNotify(BaseLayer* child, int code, intptr_t param) override;

  // The saved account read by the session: fills both fields; when both texts are non-empty
  // the save-password box is ticked and the result is true (else the box stays as it was).
  bool LoadSavedAccount(const char* account, const char* password);
  bool IsSavePasswordChecked() const;
  void SetSavePasswordChecked(bool on);
  void FocusAccountField();

  std::string GetAccountText() const;
  std::string GetPasswordText() const;
  void SetInfoText(const char* text);

  EditInputLayer* AccountField() const { return m_pAccount; }
  EditInputLayer* PasswordField() const { return m_pPassword; }
  StaticTextLayer* InfoLabel() const { return m_pInfo; }
  CheckButtonLayer* SavePasswordBox() const { return m_pSavePassword; }
  ButtonLayer* LoginButton() const { return m_pLogin; }

private:
  bool CreateBackground();
  bool CreateButtons();
  bool CreateFields();

  ButtonLayer* m_pMinimise = nullptr;
  ButtonLayer* m_pClose = nullptr;
  ButtonLayer* m_pLogin = nullptr;
  ButtonLayer* m_pHomePage = nullptr;
  ButtonLayer* m_pBuyGold = nullptr;
  ButtonLayer* m_pRegister = nullptr;
  ButtonLayer* m_pGetPassword = nullptr;
  CheckButtonLayer* m_pSavePassword = nullptr;
  StaticTextLayer* m_pInfo = nullptr;
  EditInputLayer* m_pAccount = nullptr;
  EditInputLayer* m_pPassword = nullptr;
};

// The background picture's name for a site's BG_LOGINDLG: a value that starts with "pack\" (in
// any letter case) is a picture of the login package and gets "login" in front.
std::string LoginBackgroundName(const char* bgLoginDlg);

}  // namespace lobby
