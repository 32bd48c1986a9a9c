#include "lobby/screens/create_nickname_frame.h"

#include <cstdarg>
#include <cstring>
#include <algorithm>
#include <new>

#include "base/log.h"
#include "engine/accessible.h"
#include "engine/back_layer.h"
#include "engine/button_layer.h"
#include "engine/edit_input_layer.h"
#include "engine/engine.h"
#include "engine/focus_order.h"
#include "engine/text_layer.h"
#include "engine/text_util.h"
#include "engine/warn_msg_layer.h"
#include "lobby/net/client_socket.h"
#include "lobby/protocol/protocol.h"
#include "lobby/screens/login_frame.h"
#include "lobby/screens/screens.h"
#include "lobby/session/main_thread.h"
#include "lobby/shell/site_config.h"
#include "lobby/shell/startup.h"
#include "media/pic_manager.h"
#include "platform/gbk.h"
#include "platform/seal.h"
#include "platform/socket.h"
#include "platform/ticks.h"
#include "platform/window.h"

namespace lobby {

namespace {

constexpr WORD kEmptyPicture = 0;
constexpr WORD kBackgroundPicture = 271;
constexpr WORD kSubmitAnimation = 5;
constexpr WORD kCloseAnimation = 4;
constexpr POINT kClosePos{554, 0};
constexpr POINT kTitlePos{40, 50};
constexpr POINT kDescriptionPos{40, 80};
constexpr int kLabelX = 40;
constexpr int kFieldGap = 20;        // the fields start this far right of the middle
constexpr int kRowsTopGap = 32;      // below the description
constexpr int kSubmitBottomGap = 32;

constexpr DWORD kTitleColour = 0xFF0000FF;
constexpr DWORD kDescriptionColour = 0xFFFF0000;
constexpr DWORD kHeadShadow = 0xFFC4C4C4;
constexpr int kHeadWrap = 70;
constexpr DWORD kRowColour = 0xFF000000;
constexpr DWORD kRowShadow = 0xFF7F7F7F;
constexpr int kRowWrap = 64;
constexpr DWORD kMessageColour = 0xFFFFFF00;
constexpr int kMessageWrap = 80;

constexpr size_t kMaxPendingMessages = 8;  // told one after the other once the box is free

// Both limits are compared with std::string::size, so a single two-byte character already meets
// the minimum.
constexpr int kMinEntry = 2;   // bytes
constexpr int kMaxEntry = 30;

const char kDescriptionKey[] = "说明：";
const char kNicknameKey[] = "昵称";
const char kAccountKey[] = "账号";
const char kRequestCommand[] = "Add_ZXAccountInfo";
const char kAskToFill[] = "验证通过！您在青枫游戏中的账号信息不足，需要填写信息重新创建角色。";
const char kConnecting[] = "正在连接服务器...";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs a copy of its own.
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // Sized without the terminator; the second pass writes its zero onto the string's own
  // terminating one. A formatting error gives a negative n and so an empty string.
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0)
    vsnprintf(out.data(), size_t(n) + 1, format, again);
  va_end(again);
  return out;
}

// Invalidate comes last, so that it works with the new position and visibility.
void Place(BaseLayer* layer, int x, int y, bool show)
{
  layer->SetVisible(show);
  layer->SetPos(x, y);
  layer->Invalidate();
}

// The login request's scrambling, taken as a text: it ends at the first byte that scrambles to
// zero, as the account server reads it.
std::string ScrambledPassword(const std::string& plain)
{
  // One byte more than is ever copied: a 40-byte password gives its first 30 bytes, and field[30]
  // stays zero to end the text.
  BYTE field[31] = {};
  size_t n = strnlen(plain.c_str(), 30);
  memcpy(field, plain.data(), n);
  ScrambleBytes(field, n);
  std::string text(reinterpret_cast<const char*>(field));
  // The returned text is a second copy; SendRequest wipes that one once the packet is written.
  WipeBytes(field, sizeof field);
  return text;
}

}  // namespace

// The callbacks look up the login dialog and the session each time they run, so either may appear
// or go away after this call. The site name and the fonts are taken once, here.
CreateCharacterEnv LobbyCreateCharacterEnv()
{
  CreateCharacterEnv env;
  env.loginAccount = [] { return g_pLoginFrame ? g_pLoginFrame->GetAccountText() : std::string(); };
  env.loginPassword = [] { return g_pLoginFrame ? g_pLoginFrame->GetPasswordText() : std::string(); };
  env.setLoginAccount = [](const char* account) {
    if (g_pLoginFrame && g_pLoginFrame->AccountField())
      g_pLoginFrame->AccountField()->SetText(account);
  };
  env.saveAccount = [] {
    if (g_pMainThread)
      g_pMainThread->SaveAccount();
  };
  // Posted, not sent: OnReply goes on without waiting for the main window to handle it.
  env.postCreated = [] {
    if (g_pMainThread)
      PostMessageA(g_pMainThread->GetMainWindow(), WM_HG_CHARACTER_CREATED, 0, 0);
  };
  env.testMode = [] { return g_pMainThread ? g_pMainThread->TestMode : 0; };
  if (const SiteItem* site = CurrentSite())
    env.siteName = site->m_strName;
  env.font14 = g_hFont14;
  env.font16 = g_hFont16;
  return env;
}

CreateNickNameFrameLayer::CreateNickNameFrameLayer() { m_pTypeName = "CreateNickNameFrameLayer"; }

CreateNickNameFrameLayer::~CreateNickNameFrameLayer() { ForgetFocusChain(this); }

void CreateNickNameFrameLayer::SetEnv(CreateCharacterEnv env)
{
  // Replacing the environment after Create does not touch layers already made; they were given
  // their fonts when they were created.
  m_Env = std::move(env);
  m_bEnvSet = true;
}

DWORD CreateNickNameFrameLayer::Now() const { return m_Env.clock ? m_Env.clock() : ::GetTickCount(); }

// An override other than 0 wins. Otherwise test mode 0 gives 27777, 1 gives 17777 and 2 gives
// 7777.
int CreateNickNameFrameLayer::ServerPort() const
{
  if (m_Env.portOverride)
    return m_Env.portOverride;
  return kBasePort - 10000 * (m_Env.testMode ? m_Env.testMode() : 0);
}

// The label returned is not yet a child: the caller must add it or delete it. Null means that
// nothing is left to free.
StaticTextLayer* CreateNickNameFrameLayer::MakeLabel(const char* name, DWORD textColour, DWORD shadowColour,
                                                     int wrapWidth, int lineSpacing)
{
  auto* label = new (std::nothrow) StaticTextLayer();
  if (!label)
    return nullptr;
  label->SetName(name);
  if (!label->CreateLabel(StaticTextLayer::STYLE_SHADOW, textColour, shadowColour, m_Env.font14, wrapWidth,
                          lineSpacing, this)) {
    delete label;
    return nullptr;
  }
  return label;
}

bool CreateNickNameFrameLayer::Create(const char* name, BaseLayer* parent)
{
  if (!m_bEnvSet)
    SetEnv(LobbyCreateCharacterEnv());
  st_FilePic* empty = g_Engine.pics ? g_Engine.pics->GetPic(kEmptyPicture) : nullptr;
  if (!InitFromPicture(empty, BLIT_TRANS, POINT{0, 0}, POINT{0, 0}, 255, parent)) {
    LogPrint(0, "创建GameFrameLayerCreate失败！可能找不到空图片！");
    return false;
  }
  SetName(name);
  // Its rectangle is the window's, not the empty picture's; the request runs from the tick.
  SetFlagA(IS_NULLLAYER | IS_SPECIALFRAME, true);

  auto* background = new StaticLayer("背景");
  st_FilePic* bg = g_Engine.pics->GetPic(kBackgroundPicture);
  if (!background->InitFromPicture(bg, BLIT_COMMON, POINT{0, 0}, POINT{0, 0}, 255, this) ||
      !AddChild(background, 0, 0)) {
    LogPrint(0, "创建'%s'失败！", "背景");
    delete background;
    return false;
  }

  auto addHeadLabel = [this](StaticTextLayer*& label, const char* name, DWORD colour, const char* text, POINT pos) {
    label = MakeLabel(name, colour, kHeadShadow, kHeadWrap, 0);
    if (label && label->SetText(text) && AddChild(label, pos.x, pos.y))
      return true;
    LogPrint(0, "创建'%s'失败！", name);
    delete label;
    label = nullptr;
    return false;
  };
  if (!addHeadLabel(m_pTitle, "标题信息：", kTitleColour, "等待输入：", kTitlePos) ||
      !addHeadLabel(m_pDescription, "说明文字", kDescriptionColour, "无", kDescriptionPos))
    return false;

  m_pSubmit = new (std::nothrow) ButtonLayer();
  m_pClose = new (std::nothrow) ButtonLayer();
  if (!m_pSubmit || !m_pClose) {
    LogPrint(1, "错误！创建游戏人物对话框创建按钮new失败！");
    delete m_pSubmit;
    delete m_pClose;
    m_pSubmit = m_pClose = nullptr;
    return false;
  }
  bool ok = m_pSubmit->CreateFromAnimation("提交修改按钮", kSubmitAnimation, kSubmitCommand, POINT{0, 0}, this) &&
            m_pClose->CreateFromAnimation("关闭窗口按钮", kCloseAnimation, kCloseCommand, kClosePos, this) &&
            AddChild(m_pSubmit, 0, 0) && AddChild(m_pClose, kClosePos.x, kClosePos.y);
  if (!ok) {
    for (ButtonLayer* b : {m_pSubmit, m_pClose})
      if (std::find(m_Children.begin(), m_Children.end(), b) == m_Children.end())
        delete b;
    m_pSubmit = m_pClose = nullptr;
    return false;
  }

  // The keyboard's order: the rows' fields top down, then submit and close.
  SetFocusChain(this, [this] {
    std::vector<FocusStop> stops;
    for (EditInputLayer* field : m_RowFields)
      stops.push_back(FocusStop{field});
    stops.push_back(FocusStop{m_pSubmit});
    stops.push_back(FocusStop{m_pClose});
    return stops;
  });

  SetLayerAccessibleName(this, "创建游戏人物");
  SetLayerAccessibleLive(m_pTitle);  // the request's progress
  RECT client{0, 0, g_Engine.clientWidth, g_Engine.clientHeight};
  if (GetEngineHost().getClientRect)
    GetEngineHost().getClientRect(g_Engine.hwnd, &client);
  SetSize(client.right - client.left, client.bottom - client.top);
  return true;
}

// ---- The form ----

bool CreateNickNameFrameLayer::AddRow()
{
  const size_t i = m_RowFields.size();
  std::string labelName = Format("补充信息说明%zu", i);
  std::string blockName = Format("信息编辑色块%zu", i);
  std::string fieldName = Format("补充信息编辑%zu", i);

  StaticTextLayer* label = MakeLabel(labelName.c_str(), kRowColour, kRowShadow, kRowWrap, 0);
  if (!label) {
    LogPrint(0, "创建'%s'失败！", labelName.c_str());
    return false;
  }
  auto* block = new (std::nothrow) StaticLayer(blockName.c_str());
  if (!block || !block->CreateBlank(kFieldWidth, kFieldHeight, BLIT_COMMON, 255, POINT{0, 0}, this)) {
    LogPrint(0, "创建'%s'失败！", blockName.c_str());
    delete label;
    delete block;
    return false;
  }
  block->FillColour(0xFFFFFFFF);  // the field's white ground
  auto* field = new (std::nothrow) EditInputLayer();
  if (field)
    field->SetName(fieldName.c_str());
  if (!field || !field->Init(kFieldWidth, kFieldHeight, kFieldByteLimit, m_Env.font16, 0xFF000000, 0xFFFFFFFF,
                             0xFF000000, this, 0)) {
    LogPrint(0, "创建'%s'失败！", fieldName.c_str());
    delete label;
    delete block;
    delete field;
    return false;
  }
  AddChild(block, 0, 0);
  AddChild(label, 0, 0);
  AddChild(field, 0, 0);
  SetLayerLabelledBy(field, label);
  m_RowLabels.push_back(label);
  m_RowBlocks.push_back(block);
  m_RowFields.push_back(field);
  m_RowKeys.emplace_back();
  m_RowGiven.emplace_back();
  return true;
}

void CreateNickNameFrameLayer::SetRow(size_t i, const std::string& key, const std::string& value)
{
  // The label's text follows with the layout, which knows how many lines it may take.
  m_RowKeys[i] = key;
  m_RowGiven[i] = value;
  // A value longer than the field holds is refused whole: the field stays empty.
  m_RowFields[i]->SetText(value.c_str());
}

void CreateNickNameFrameLayer::ShowForm(const BYTE* packet, int length)
{
  std::string command;
  AdditionPairs pairs;
  if (packet && length >= 3) {
    const int own = ReadWord(packet + 1);
    if (own <= length) {
      // Pairs read before a fault are used all the same.
      ReadAddtionPacket(packet, own, command, pairs);
    } else {
      // A packet cut short: what arrived, up to its last complete text, is read as a packet of
      // that length, so nothing is read beyond the bytes held.
      int end = length;
      while (end > PACKETLEN_ADDITION_INFO - 1 && packet[end - 1] != 0)
        --end;
      LogPrint(0, "补充信息包不完整：声明%d字节，收到%d字节。", own, length);
      if (end >= PACKETLEN_ADDITION_INFO) {
        std::vector<BYTE> copy(packet, packet + end);
        WriteWord(copy.data() + 1, WORD(end));
        ReadAddtionPacket(copy.data(), end, command, pairs);
      }
    }
  }
  m_strNewAccount.clear();

  auto description = pairs.find(kDescriptionKey);
  if (description != pairs.end()) {
    m_strDescription = description->second;
    m_strDescriptionShown = m_strDescription;
    pairs.erase(description);
  }
  if (pairs.empty()) {
    LayOutRows(m_nShownRows);  // the rows as they were, below the new description
    ShowInWindowMessage(kAskToFill);
    return;
  }
  if (pairs.size() > size_t(kMaxFormRows)) {
    RefuseForm(pairs.size());
    return;
  }
  if (m_bFormRefused) {
    // A form that fits after a refused one: the dialog is usable again.
    m_bFormRefused = false;
    SetTitle("等待输入：");
    if (m_nState == STATE_IDLE)
      ShowSubmit(true);
  }

  size_t i = 0;
  for (const auto& [key, value] : pairs) {
    if (i == m_RowFields.size() && !AddRow())
      return;
    SetRow(i, key, value);
    ++i;
  }

  unsigned n = unsigned(pairs.size());
  if (n == 1 && m_RowGiven[0].empty() && m_RowKeys[0] == kNicknameKey)
    n = 0;  // only the nickname is missing: nothing needs to be asked
  LayOutRows(n);

  if (n != 0) {
    ShowInWindowMessage(kAskToFill);
    return;
  }
  SendRequest(AdditionPairs(), "资料完整无需填写，正在为您转换青枫游戏账号...");
  ShowInWindowMessage("白鹭游戏与青枫游戏合并运行，您账号资料完整，现在为您合并游戏账号！");
}

void CreateNickNameFrameLayer::RefuseForm(size_t rows)
{
  LogPrint(0, "补充信息表有%zu项，超过了%d项，未显示。", rows, kMaxFormRows);
  LayOutRows(0);
  m_bFormRefused = true;
  ShowSubmit(false);
  // Nothing hidden keeps the keyboard: Enter in a hidden field would send the empty form.
  if (std::find(m_RowFields.begin(), m_RowFields.end(), g_Engine.focus) != m_RowFields.end())
    SetFocusLayer(nullptr);
  SetTitle("服务器要求填写的资料太多，无法显示。");
  ShowInWindowMessage(Format("服务器要求填写%zu项资料，本对话框最多只能显示%d项，无法填写。请稍后重新登录，或与客服联系（%s）。",
                             rows, kMaxFormRows, m_Env.contact.c_str())
                          .c_str());
}

int CreateNickNameFrameLayer::LinesWithin(int pixels) const
{
  const int line = std::max(int(TextExtent("国", m_Env.font14).cy), 1);
  // A label is one pixel taller than its lines for the shadow.
  return std::max((pixels - 1) / line, 1);
}

void CreateNickNameFrameLayer::LayOutRows(unsigned shown)
{
  // Everything here comes from what the server sent, so it is bounded by the dialog: at most
  // kMaxFormRows rows, the description cut to what the rows leave it, each label to its row.
  shown = std::min(shown, unsigned(kMaxFormRows));
  m_nShownRows = shown;
  const int width = GetWidth(), height = GetHeight();
  const int submitY = std::max(height - m_pSubmit->GetHeight() - kSubmitBottomGap, 0);
  m_pSubmit->Invalidate();
  m_pSubmit->SetPos((width - m_pSubmit->GetWidth()) / 2, submitY);
  m_pSubmit->Invalidate();

  const int descriptionY = m_pDescription->Y();
  const int rowsHeight = int(shown) * kFieldHeight;
  const int descriptionRoom = submitY - rowsHeight - kRowsTopGap - descriptionY;
  m_pDescription->SetText(
      FitTextToLines(GbkEscapeControls(m_strDescriptionShown, true).c_str(), kHeadWrap, LinesWithin(descriptionRoom))
          .c_str());
  int y = descriptionY + m_pDescription->GetHeight() + kRowsTopGap;
  // A dialog too small for even one line of description still keeps the rows above the button.
  y = std::max(std::min(y, submitY - rowsHeight), 0);
  const int step = std::max(submitY - y, 0) / int(shown ? shown : 1u);
  for (size_t r = 0; r < m_RowFields.size(); ++r) {
    const bool show = r < shown;
    if (show) {
      const std::string& key = m_RowKeys[r];
      const std::string& value = m_RowGiven[r];
      const std::string text = value.empty() ? Format("请您补充填写“%s”：", key.c_str())
                                             : Format("%s：%s，请修改：", key.c_str(), value.c_str());
      m_RowLabels[r]->SetText(FitTextToLines(GbkEscapeControls(text).c_str(), kRowWrap, LinesWithin(step)).c_str());
    }
    Place(m_RowLabels[r], kLabelX, y, show);
    Place(m_RowFields[r], width / 2 + kFieldGap, y, show);
    Place(m_RowBlocks[r], width / 2 + kFieldGap, y, show);
    // Hidden rows wait below the last shown one.
    if (show)
      y += step;
  }
  if (shown)
    SetFocusLayer(m_RowFields[0]);
}

// ---- Submitting ----

void CreateNickNameFrameLayer::OnChildNotify(BaseLayer* child, int code, intptr_t param)
{
  // Fields are recognised by type name, so one test covers every row.
  const bool fromField = child && std::string(child->GetTypeName()) == "EditInputLayer";
  if (code == 1 && fromField) {
    Submit();
    return;
  }
  // m_pSubmit can be null after a failed Create, so child is tested first. A click outside the
  // idle state is swallowed here and does not reach the base class.
  if (child && child == m_pSubmit && code == kSubmitCommand) {
    if (m_nState == STATE_IDLE)
      Submit();
    return;
  }
  StaticLayer::OnChildNotify(child, code, param);
}

void CreateNickNameFrameLayer::Submit()
{
  AdditionPairs pairs;
  // The new account name is the one of the request on its way: a submit that sends nothing
  // leaves the earlier request's name in place.
  std::string newAccount;
  // No form has made any rows: the request carries only what SendRequest adds.
  if (m_RowFields.empty()) {
    if (SendRequest(std::move(pairs), kConnecting))
      m_strNewAccount.clear();
    return;
  }
  for (size_t r = 0; r < m_RowFields.size(); ++r) {
    EditInputLayer* field = m_RowFields[r];
    // A hidden row may hold the text of an earlier form, which must not be sent.
    if (!field->IsVisible())
      continue;
    const std::string text = field->GetText();
    const int len = int(text.size());
    const char* key = m_RowKeys[r].c_str();
    if (len < kMinEntry) {
      ShowInWindowMessage(Format("“%s”字数太少，请重新填写。", key).c_str());
      return;
    }
    if (len > kMaxEntry) {
      ShowInWindowMessage(Format("“%s”字数太多，请重新填写。", key).c_str());
      return;
    }
    // An item with a given value was sent back to be changed, so the same text is refused. Where
    // nothing was given this cannot match, as text has at least two bytes by now.
    if (text == m_RowGiven[r]) {
      ShowInWindowMessage(Format("“%s”不能和原来一样，请修改后重新提交。", key).c_str());
      return;
    }
    // Held in a local until the request has really started.
    if (m_RowKeys[r] == kAccountKey)
      newAccount = text;
    pairs[m_RowKeys[r]] = text;
  }
  if (SendRequest(std::move(pairs), kConnecting))
    m_strNewAccount = newAccount;
}

bool CreateNickNameFrameLayer::SendRequest(AdditionPairs pairs, const char* statusText)
{
  std::string password = m_Env.loginPassword ? m_Env.loginPassword() : std::string();
  // Set after the rows' items, so a form item with one of these three names cannot replace the
  // login's own values.
  pairs["ACCOUNT"] = m_Env.loginAccount ? m_Env.loginAccount() : std::string();
  pairs["PWD"] = ScrambledPassword(password);
  pairs["SIT"] = m_Env.siteName;
  WipeBytes(password.data(), password.size());
  // The packet is kept in the member, since it is sent only when StepConnecting finds the
  // connection open.
  const bool written = WriteAddtionPacket(m_Request, kRequestBufferSize, kRequestCommand, pairs);
  WipeBytes(pairs["PWD"].data(), pairs["PWD"].size());
  if (!written) {
    // Half a request would be taken for the whole: nothing is sent.
    ShowInWindowMessage("填写的资料太多，无法发送，请减少后重新提交。");
    return false;
  }

  // Both early returns come before the connection, title and state are touched, so an exchange
  // already under way keeps its connection and timer.
  DWORD addr = 0;
  if (!SocketResolve(m_Env.host.c_str(), &addr)) {
    ShowInWindowMessage("创建角色时网络解析失败！请稍候再试。");
    return false;
  }
  // A retry closes the old connection first and uses the same object again.
  if (m_pConnection)
    m_pConnection->CloseSocket();
  else
    m_pConnection = std::make_unique<CClientSocket>(MsgLength, kReceiveBufferSize);
  const int port = ServerPort();
  LogPrint(0, "创建角色：连接%s,%d", SocketAddressText(addr).c_str(), port);
  // A connection that cannot even be started is found by the connect time limit.
  m_pConnection->Connect(SocketAddressText(addr).c_str(), port);

  SetTitle(statusText);
  // The connect limit counts from here, after the name has been resolved.
  EnterState(STATE_CONNECTING);
  ShowSubmit(false);
  return true;
}

// ---- The exchange ----

void CreateNickNameFrameLayer::OnSpecialFrameTime()
{
  ShowPendingMessage();
  switch (m_nState) {
  case STATE_CONNECTING: StepConnecting(); break;
  case STATE_WAITING: StepWaiting(); break;
  default: break;
  }
}

void CreateNickNameFrameLayer::StepConnecting()
{
  if (m_pConnection->IsWritable()) {
    LogPrint(0, "Connect Account Server OK!");
    m_pConnection->SendMsg(m_Request, 0);
    SetTitle("创建请求已发送，请稍候...");
    // Restarts the timer, so the reply gets its full time however long connecting took.
    EnterState(STATE_WAITING);
    ShowSubmit(false);
    return;
  }
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
  // ms. Exactly kLimitMs still waits.
  if (Now() - m_dwTimer <= kLimitMs)
    return;
  const char* text = "创建角色时连接服务器超时失败，请稍候再试！";
  m_pConnection->CloseSocket();
  Fail(text, text);
}

void CreateNickNameFrameLayer::StepWaiting()
{
  if (BYTE* msg = m_pConnection->ReceiveMsg()) {
    OnReply(msg, m_pConnection->GetMsgLen());
    return;
  }
  if (m_pConnection->HasBadData()) {
    // A reply that cannot be framed is a data error, not a lost connection.
    m_pConnection->CloseSocket();
    ShowInWindowMessage("创建角色时数据错误。");
    EnterState(STATE_IDLE);
    ShowSubmit(true);
    return;
  }
  if (m_pConnection->IsWritable()) {
    if (Now() - m_dwTimer <= kLimitMs)
      return;
    m_pConnection->CloseSocket();
    Fail("连接超时，请稍候再试或与客服联系（" + m_Env.contact + "）。", "创建角色时超时，请稍候再试。");
    return;
  }
  m_pConnection->CloseSocket();
  Fail("连接掉线，请稍候再试或与客服联系（" + m_Env.contact + "）。", "创建角色时掉线，请稍候再试。");
}

void CreateNickNameFrameLayer::OnReply(const BYTE* msg, int len)
{
  if (msg[0] != PROTOCOL_UPDATE_INFO || len < UPDATE_INFO_SIZE) {
    ShowInWindowMessage("创建角色时数据错误。");
  } else {
    const char* text = reinterpret_cast<const char*>(msg + 2);
    // The text starts at offset 2 and need not end in a zero; strnlen keeps the read inside the
    // message. An empty text means success, anything else is the server's reason for refusing.
    const std::string reason(text, strnlen(text, size_t(UPDATE_INFO_SIZE - 2)));
    if (!reason.empty()) {
      ShowInWindowMessage(reason.c_str());
    } else {
      LogPrint(0, "创建游戏角色成功。");
      if (m_Env.postCreated)
        m_Env.postCreated();
      // Empty when the form did not ask for an account; the login field and the saved record then
      // stay as they are.
      if (!m_strNewAccount.empty()) {
        if (m_Env.setLoginAccount)
          m_Env.setLoginAccount(m_strNewAccount.c_str());
        if (m_Env.saveAccount)
          m_Env.saveAccount();
      }
    }
  }
  // Accepted, refused and malformed replies all end idle with the button back, unlike Fail. The
  // connection is closed last, after msg, which came from it, has been used.
  EnterState(STATE_IDLE);
  ShowSubmit(true);
  m_pConnection->CloseSocket();
}

// Leaves the submit button hidden; Enter in a field is the way to try again. Callers close the
// connection first.
void CreateNickNameFrameLayer::Fail(const std::string& message, const char* title)
{
  ShowInWindowMessage(message.c_str());
  SetTitle(title);
  EnterState(STATE_FAILED);
  ShowSubmit(false);
}

// Every change of state restarts the timer against which both time limits are measured.
void CreateNickNameFrameLayer::EnterState(int state)
{
  m_nState = state;
  m_dwTimer = Now();
}

void CreateNickNameFrameLayer::SetTitle(const char* text)
{
  if (m_pTitle)
    m_pTitle->SetText(text);
}

void CreateNickNameFrameLayer::ShowSubmit(bool show)
{
  if (m_pSubmit && m_pSubmit->IsVisible() != show)
    m_pSubmit->SetVisible(show);
}

bool CreateNickNameFrameLayer::MessageBoxFree() const
{
  BackLayer* root = g_pBackLayer;
  BaseLayer* modal = root ? root->GetModalSlot() : nullptr;
  return root && g_pWarnMsgLayer && !(!root->SlotEmpty(SLOT_MODAL) && modal && modal->IsVisible());
}

void CreateNickNameFrameLayer::ShowInWindowMessage(const char* text)
{
  // Texts may carry what the server sent: shown and logged with its control bytes escaped.
  std::string shown = GbkEscapeControls(text ? text : "", true);
  if (!g_pBackLayer || !g_pWarnMsgLayer) {
    LogPrint(0, "WarnMsg消息：%s", GbkEscapeControls(shown).c_str());
    return;
  }
  if (!MessageBoxFree() || !m_PendingMessages.empty()) {
    // Another box is up (or earlier messages wait for it): this one is told after them.
    if (m_PendingMessages.size() >= kMaxPendingMessages ||
        std::find(m_PendingMessages.begin(), m_PendingMessages.end(), shown) != m_PendingMessages.end()) {
      LogPrint(0, "另一个对话框未关闭，未显示消息：%s", GbkEscapeControls(shown).c_str());
      return;
    }
    LogPrint(0, "另一个对话框未关闭，稍后显示消息：%s", GbkEscapeControls(shown).c_str());
    m_PendingMessages.push_back(std::move(shown));
    ShowPendingMessage();
    return;
  }
  g_pWarnMsgLayer->Show(shown.c_str(), kMessageColour, m_Env.font14, kMessageWrap, 0);
  g_pBackLayer->ShowModal(g_pWarnMsgLayer, g_pBackLayer);
}

void CreateNickNameFrameLayer::ShowPendingMessage()
{
  if (m_PendingMessages.empty() || !MessageBoxFree())
    return;
  const std::string text = std::move(m_PendingMessages.front());
  m_PendingMessages.pop_front();
  g_pWarnMsgLayer->Show(text.c_str(), kMessageColour, m_Env.font14, kMessageWrap, 0);
  g_pBackLayer->ShowModal(g_pWarnMsgLayer, g_pBackLayer);
}

}  // namespace lobby
