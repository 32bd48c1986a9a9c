/*
 * Builds the login dialog, places its children and hands its login command to the session. Create
 * makes the background, the buttons and then the text layers, and adds each at 0,0; they reach
 * their real places when Layout runs, which WM_SIZE triggers. Enter in a text field is turned into
 * a notification from the login button, and SubmitLogin checks the lengths of the texts before it
 * wakes the session thread. The session works with the dialog through small accessors that
 * tolerate a child that was not made. The two Show functions at the end switch the frame held by
 * the shared back layer and show or hide the other screens to match.
 */
#include "lobby/screens/login_frame.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/log.h"
#include "engine/accessible.h"
#include "engine/back_layer.h"
#include "engine/button_layer.h"
#include "engine/edit_input_layer.h"
#include "engine/focus_order.h"
#include "engine/text_layer.h"
#include "lobby/screens/create_nickname_frame.h"
#include "lobby/screens/hall_frame.h"
#include "lobby/screens/screens.h"
#include "lobby/session/session_screens.h"
#include "lobby/shell/site_config.h"
#include "lobby/shell/startup.h"
#include "media/pic_manager.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"
#include "platform/window.h"

namespace lobby {

namespace {

constexpr int kFieldWidth = 200;
constexpr int kFieldHeight = 20;
// Larger than kMaxLength, so a text of 17 to 30 bytes can be typed and is turned down only by
// SubmitLogin.
constexpr int kFieldByteLimit = 30;
constexpr int kAccountStyle = 0;
constexpr int kPasswordStyle = EditInputLayer::STYLE_PASSWORD | EditInputLayer::STYLE_SINGLEBYTE;
constexpr int kInfoWrapBytes = 44;
// Limits in bytes, not characters: a name of two double-byte GBK characters counts as 4. The upper
// limit of 16 leaves room for the terminator in the 17-byte fields of AccountRecord.
constexpr size_t kMinAccount = 2, kMinPassword = 6, kMaxLength = 16;

// One button of the dialog. The member pointer lets the same table drive allocation, creation and
// adding, so a new button needs a row here, a place in Layout, a stop in the focus chain and an
// entry in Create's cleanup list.
struct ButtonRow {
  ButtonLayer* GameFrameLayer::*member;
  const char* name;
  WORD ani;
  int command;
};

}  // namespace

// Only the comparison uses the lowered copy; the result keeps the caller's letters, so
// "Pack\a.bmp" gives "loginPack\a.bmp", while "bg\a.bmp" comes back unchanged. Null gives an empty
// string.
std::string LoginBackgroundName(const char* bgLoginDlg)
{
  char lower[260] = {};
  // Copies at most 259 bytes into the zeroed buffer, so it stays terminated however long the value
  // is. A cut does no harm, since only the first five bytes are compared.
  strncpy(lower, bgLoginDlg ? bgLoginDlg : "", sizeof lower - 1);
  GbkToLower(lower);
  if (strncmp(lower, "pack\\", 5) == 0)
    return std::string("login") + (bgLoginDlg ? bgLoginDlg : "");
  return bgLoginDlg ? bgLoginDlg : "";
}

GameFrameLayer::GameFrameLayer() { m_pTypeName = "GameFrameLayer"; }

// The focus chain's callback holds this frame's pointer, so it has to be dropped before the frame
// goes.
GameFrameLayer::~GameFrameLayer() { ForgetFocusChain(this); }

bool GameFrameLayer::CreateBackground()
{
  const SiteItem* site = CurrentSite();
  std::string name = LoginBackgroundName(site ? site->m_strLoginBg.c_str() : "");
  WORD id = RES_ID_NONE;
  PicManager* pics = g_Engine.pics;
  if (pics)
    pics->GetPicID(name.c_str(), 0, id);
  // Without a picture manager the id is still RES_ID_NONE, so the null manager is not used here.
  st_FilePic* pic = id == RES_ID_NONE ? nullptr : pics->GetPic(id);
  if (!pic) {
    LogPrint(1, "错误！登录对话框创建获取背景图ID失败！");
    return false;
  }
  auto* back = new (std::nothrow) StaticLayer("背景");
  // Until AddChild succeeds the layer belongs to this function, which is why each failure deletes
  // it here and Create needs no cleanup for the background.
  if (!back || !back->InitFromPicture(pic, BLIT_COMMON, POINT{0, 0}, POINT{0, 0}, 255, this) ||
      !AddChild(back, 0, 0)) {
    delete back;
    return false;
  }
  return true;
}

bool GameFrameLayer::CreateButtons()
{
  static const ButtonRow kRows[] = {
      {&GameFrameLayer::m_pMinimise, "最小化按钮", 14, 2000}, {&GameFrameLayer::m_pClose, "关闭窗口按钮", 4, 2002},
      {&GameFrameLayer::m_pLogin, "登录按钮", 11, 0},         {&GameFrameLayer::m_pHomePage, "网站首页按钮", 7, 7},
      {&GameFrameLayer::m_pBuyGold, "购买金币按钮", 3, 3},    {&GameFrameLayer::m_pRegister, "注册按钮", 16, 16},
      {&GameFrameLayer::m_pGetPassword, "取密码按钮", 8, 8},
  };
  bool allocated = true;
  // The new stands left of the &&, so it runs for each row even after one has failed. Every button
  // member is therefore either null or a fresh layer when Create cleans up.
  for (const ButtonRow& r : kRows)
    allocated = (this->*r.member = new (std::nothrow) ButtonLayer()) != nullptr && allocated;
  if (!allocated) {
    LogPrint(1, "错误！登录对话框创建按钮new失败！");
    return false;
  }
  // All buttons are created before the first is added. If creation fails, none is a child yet and
  // Create frees all seven; if adding the third fails, the first two stay with the frame and the
  // other five are freed.
  for (const ButtonRow& r : kRows)
    if (!(this->*r.member)->CreateFromAnimation(r.name, r.ani, r.command, this))
      return false;
  for (const ButtonRow& r : kRows)
    if (!AddChild(this->*r.member, 0, 0))
      return false;

  m_pSavePassword = new (std::nothrow) CheckButtonLayer();
  if (!m_pSavePassword || !m_pSavePassword->CreateFromAnimation("保存密码按钮", 13, 13, this) ||
      !AddChild(m_pSavePassword, 0, 0))
    return false;
  return true;
}

bool GameFrameLayer::CreateFields()
{
  m_pInfo = new (std::nothrow) StaticTextLayer();
  if (!m_pInfo) {
    LogPrint(1, "错误！标题、信息字符串创建时new失败！");
    return false;
  }
  if (!m_pInfo->CreateLabel(StaticTextLayer::STYLE_SHADOW, 0xFF000000, 0xFFFFFFFF, g_hFont14, kInfoWrapBytes, 0, this)) {
    LogPrint(0, "创建文本层'信息'失败！");
    return false;
  }
  m_pInfo->SetName("信息字符串");
  m_pInfo->SetText(kLoginIdleInfoText);
  if (!AddChild(m_pInfo, 0, 0))
    return false;

  m_pAccount = new (std::nothrow) EditInputLayer();
  m_pPassword = new (std::nothrow) EditInputLayer();
  // Both members are set before either is tested, so when one allocation fails the other field is
  // still found and freed by Create.
  if (!m_pAccount || !m_pPassword) {
    LogPrint(1, "错误！账号密码输入框创建时new失败！");
    return false;
  }
  m_pAccount->SetName("账号输入框");
  m_pPassword->SetName("密码输入框");
  if (!m_pAccount->Init(kFieldWidth, kFieldHeight, kFieldByteLimit, g_hFont16, 0xFF000000, 0xFFFFFFFF, 0xFF000000, this,
                        kAccountStyle)) {
    LogPrint(0, "创建编辑层'账号'失败！");
    return false;
  }
  if (!m_pPassword->Init(kFieldWidth, kFieldHeight, kFieldByteLimit, g_hFont16, 0xFF000000, 0xFFFFFFFF, 0xFF000000,
                         this, kPasswordStyle)) {
    LogPrint(0, "创建编辑层'密码'失败！");
    return false;
  }
  return AddChild(m_pAccount, 0, 0) && AddChild(m_pPassword, 0, 0);
}

// Picture 0 must be loaded, as the frame itself is initialised from it. The steps stop at the
// first failure, and children already added remain with the frame.
bool GameFrameLayer::Create(const char* name, BaseLayer* parent)
{
  st_FilePic* empty = g_Engine.pics ? g_Engine.pics->GetPic(0) : nullptr;
  if (!empty || !InitFromPicture(empty, BLIT_TRANS, POINT{0, 0}, POINT{0, 0}, 255, parent)) {
    LogPrint(0, "创建GameFrameLayerCreate失败！可能找不到空图片！");
    return false;
  }
  SetName(name);
  // Its rectangle is the window's (Layout), not its picture's; its own frame step draws nothing new.
  SetFlagA(IS_NULLLAYER, true);
  SetFlagA(IS_SPECIALFRAME, true);
  SetSpecialFramePeriod(0);

  // Whatever is made is a child and goes with the frame; a half-made child is freed here.
  auto cleanup = [](BaseLayer* l, BaseLayer* parentLayer) {
    if (!l)
      return;
    // A layer found in the list is owned by the frame; deleting it here as well would free it
    // twice.
    const auto& kids = parentLayer->Children();
    for (BaseLayer* c : kids)
      if (c == l)
        return;
    delete l;
  };
  if (!CreateBackground())
    return false;
  if (!CreateButtons()) {
    for (ButtonLayer* b : {m_pMinimise, m_pClose, m_pLogin, m_pHomePage, m_pBuyGold, m_pRegister, m_pGetPassword})
      cleanup(b, this);
    cleanup(m_pSavePassword, this);
    return false;
  }
  if (!CreateFields()) {
    cleanup(m_pInfo, this);
    cleanup(m_pAccount, this);
    cleanup(m_pPassword, this);
    return false;
  }
  // The members and g_hBrowserHost are read when the callback runs, not now, so a browser window
  // made after Create still gets its stop. That stop has no layer because the page is a separate
  // window.
  SetFocusChain(this, [this] {
    return std::vector<FocusStop>{{m_pAccount},  {m_pPassword},    {m_pSavePassword},         {m_pLogin},
                                  {m_pRegister}, {m_pGetPassword}, {m_pHomePage},             {m_pBuyGold},
                                  {nullptr, g_hBrowserHost},       {m_pMinimise},             {m_pClose}};
  });
  // The account and password labels are drawn into the background; the screen reader reads
  // them from here, and the information line as it changes.
  SetLayerAccessibleName(this, "登录");
  SetLayerAccessibleName(m_pAccount, "账号");
  SetLayerAccessibleName(m_pPassword, "密码");
  SetLayerAccessibleLive(m_pInfo);
  SetFocusLayer(m_pAccount);
  return true;
}

// The size comes from the window itself, so this can be called at any time, not just from WM_SIZE.
// The children's places are fixed and do not scale with it.
void GameFrameLayer::Layout()
{
  RECT rc{0, 0, 0, 0};
  GetClientRect(g_Engine.hwnd, &rc);
  SetSize(rc.right - rc.left, rc.bottom - rc.top);
  struct Place {
    BaseLayer* layer;
    POINT pos;
  } places[] = {
      {m_pMinimise, kMinimisePos},     {m_pClose, kClosePos},       {m_pLogin, kLoginPos},
      {m_pHomePage, kHomePagePos},     {m_pBuyGold, kBuyGoldPos},   {m_pRegister, kRegisterPos},
      {m_pGetPassword, kGetPasswordPos}, {m_pSavePassword, kSavePasswordPos}, {m_pInfo, kInfoPos},
      {m_pAccount, kAccountPos},       {m_pPassword, kPasswordPos},
  };
  for (const Place& p : places) {
    if (!p.layer)
      continue;
    // Invalidated on both sides of the move, so that the area the child leaves is redrawn as well
    // as the one it enters.
    p.layer->Invalidate();
    p.layer->SetPos(p.pos.x, p.pos.y);
    p.layer->Invalidate();
  }
}

int GameFrameLayer::OnMessage(UINT id, WPARAM, LPARAM)
{
  if (id == WM_SIZE)
    Layout();
  return 1;
}

void GameFrameLayer::OnChildNotify(BaseLayer* child, int code, intptr_t param)
{
  if (code == 1 && child && (child == m_pAccount || child == m_pPassword)) {
    // Calls the base class directly with the login button and code 0, so Enter takes the route of
    // any notification from that button that this override does not handle.
    StaticLayer::OnChildNotify(m_pLogin, 0, 0);
    return;
  }
  // The test for null matters while the box has not been made: a null child would otherwise equal
  // the null member and be dereferenced.
  if (child && child == m_pSavePassword) {
    m_pSavePassword->SetChecked(!m_pSavePassword->IsChecked());
    return;
  }
  StaticLayer::OnChildNotify(child, code, param);
}

// A null text empties its field. An account without a password still fills the account field, but
// returns false and does not untick a box that was ticked before.
bool GameFrameLayer::LoadSavedAccount(const char* account, const char* password)
{
  if (m_pAccount)
    m_pAccount->SetText(account ? account : "");
  if (m_pPassword)
    m_pPassword->SetText(password ? password : "");
  if (account && *account && password && *password) {
    SetSavePasswordChecked(true);
    return true;
  }
  return false;
}

bool GameFrameLayer::IsSavePasswordChecked() const { return m_pSavePassword && m_pSavePassword->IsChecked(); }

void GameFrameLayer::SetSavePasswordChecked(bool on)
{
  if (m_pSavePassword)
    m_pSavePassword->SetChecked(on);
}

void GameFrameLayer::FocusAccountField()
{
  if (m_pAccount)
    SetFocusLayer(m_pAccount);
}

std::string GameFrameLayer::GetAccountText() const { return m_pAccount ? m_pAccount->GetText() : ""; }

std::string GameFrameLayer::GetPasswordText() const { return m_pPassword ? m_pPassword->GetText() : ""; }

void GameFrameLayer::SetInfoText(const char* text)
{
  if (m_pInfo)
    m_pInfo->SetText(text ? text : "");
}

// ---- The dialog's command and the screen switches ----

void SubmitLogin(HWND hwnd)
{
  if (!g_pLoginFrame || !g_pMainThread)
    return;
  std::string account = g_pLoginFrame->GetAccountText();
  std::string password = g_pLoginFrame->GetPasswordText();
  // Shortness is tested first, so a 1-byte account with a 20-byte password is reported as too
  // short. Lengths of exactly 2 and 6 pass, as does 16 for either.
  if (account.size() < kMinAccount || password.size() < kMinPassword) {
    MessageBoxA(hwnd, "用户名或密码太短！", "Error", MB_OK);
    return;
  }
  if (account.size() > kMaxLength || password.size() > kMaxLength) {
    MessageBoxA(hwnd, "用户名或密码太长！", "Error", MB_OK);
    return;
  }
  // Passes no texts along: the session notes the account name now and reads the account and
  // password again once its connection is up. The call only sets the state and wakes the thread;
  // the outcome shows later.
  g_pMainThread->RequestLogin();
}

void ShowCreateCharacterFrame()
{
  if (g_hBrowserHost)
    ShowWindow(g_hBrowserHost, SW_HIDE);
  // The new frame is put in the slot only if it exists, but the browser window, login frame and
  // hall are hidden either way.
  if (g_pBackLayer && g_pCreateNickNameFrame) {
    g_pBackLayer->SetFrameLayer(g_pCreateNickNameFrame);
    g_pCreateNickNameFrame->SetVisible(true);
  }
  if (g_pLoginFrame)
    g_pLoginFrame->SetVisible(false);
  if (g_pHallFrame)
    g_pHallFrame->SetVisible(false);
}

// Brings back what ShowCreateCharacterFrame hid: the browser window, the login frame and the hall.
// The typed texts are left alone; only the focus returns to the account field.
void ShowLoginFrame()
{
  if (g_hBrowserHost)
    ShowWindow(g_hBrowserHost, SW_SHOW);
  if (g_pBackLayer && g_pLoginFrame)
    g_pBackLayer->SetFrameLayer(g_pLoginFrame);
  if (g_pLoginFrame) {
    g_pLoginFrame->FocusAccountField();
    g_pLoginFrame->SetVisible(true);
  }
  if (g_pHallFrame)
    g_pHallFrame->SetVisible(true);
}

}  // namespace lobby
