/*
 * Builds the world the create-character tests run in, partly once per process and partly once per
 * test. The global environment opens the log, enters the program folder and loads pictures and
 * fonts, which the tests then share through file-level pointers. Each SetUp replaces engine host
 * callbacks so that presented pixels land in memory, builds root, message box and dialog in that
 * order, and points the dialog's environment at fixture fields. Mouse and key helpers send window
 * messages to the root instead of calling the dialog. TakeLog and TakeMessages consume what they
 * return, so a second call reports only what is new.
 */
#include "tests/create/create_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "base/log.h"
#include "engine/button_layer.h"
#include "engine/engine.h"
#include "lobby/protocol/protocol.h"
#include "lobby/screens/screens.h"
#include "media/pic_manager.h"
#include "platform/image_codec.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tests/core/test_folder.h"

namespace {

PicManager* g_pics = nullptr;
HFONT g_font14 = nullptr;
HFONT g_font16 = nullptr;
TestFolder* g_logFolder = nullptr;
// Length of LOG0.TXT at the last TakeLog; text before this offset has already been reported.
size_t g_logMark = 0;

// The program folder's skin is read in place; the log goes to a folder of its own.
class CreateEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    g_logFolder = new TestFolder();
    LogResetForTests();
    LogSetFolder(g_logFolder->Win().c_str(), LogProfile::Lobby);
    ASSERT_TRUE(LogOpen(0, false));
    LogSetDirectNotice(false);
    // The index paths below are relative, so the working directory has to change before they are
    // read.
    ASSERT_EQ(chdir(HG_DIST_DIR), 0) << HG_DIST_DIR;
    g_pics = new PicManager();
    ASSERT_TRUE(g_pics->InitManager());
    ASSERT_TRUE(g_pics->ReadPicIdx("LoginScript\\PicIdx.Bin", 0)) << g_pics->LastError();
    ASSERT_TRUE(g_pics->ReadAniIdx("LoginScript\\AniIdx.Bin", 0, 0, 0)) << g_pics->LastError();
    g_font14 = CreateFontA(14, "宋体");
    g_font16 = CreateFontA(16, "宋体");
    RegisterCursor(CURSOR_ARROW);
    RegisterCursor(CURSOR_HAND);
  }
  void TearDown() override
  {
    LogResetForTests();
    delete g_logFolder;
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new CreateEnvironment);

}  // namespace

// Byte 0 holds the protocol, bytes 1-2 the total length, 3-4 the pair count and 13 onwards the
// form's name. Each key and value follows with its own zero: {"A", ""}, {"B", "2"} adds 3 + 4 = 7
// bytes.
Bytes FormPacket(const Pairs& pairs)
{
  Bytes b(PACKETLEN_ADDITION_INFO - 1, 0);
  b[0] = PROTOCOL_ADDITION_INFO;
  WriteWord(b.data() + 3, WORD(pairs.size()));
  memcpy(b.data() + 13, "ZX_AccountInfo", 14);
  for (const auto& [key, value] : pairs) {
    b.insert(b.end(), key.begin(), key.end());
    b.push_back(0);
    b.insert(b.end(), value.begin(), value.end());
    b.push_back(0);
  }
  // Without pairs the buffer is one byte short of the fixed length, so a zero fills it up.
  if (b.size() < size_t(PACKETLEN_ADDITION_INFO))
    b.resize(PACKETLEN_ADDITION_INFO, 0);
  WriteWord(b.data() + 1, WORD(b.size()));
  return b;
}

std::string TakeLog()
{
  std::string all = g_logFolder->Read("LOG0.TXT");
  std::string tail = g_logMark <= all.size() ? all.substr(g_logMark) : all;
  g_logMark = all.size();
  return tail;
}

void CreateFrameTest::SetUp()
{
  m_window.assign(size_t(kWindowW) * kWindowH, 0);
  EngineHost& host = GetEngineHost();
  // Copies only the presented rectangle, clipped to both the source and the kept window. The
  // stride counts bytes, so the row is found before the cast to DWORD.
  host.present = [this](HWND, const BYTE* pixels, int stride, int width, int height, const RECT& rc) {
    for (int y = std::max(0L, long(rc.top)); y < std::min<long>(rc.bottom, std::min(height, kWindowH)); ++y)
      for (int x = std::max(0L, long(rc.left)); x < std::min<long>(rc.right, std::min(width, kWindowW)); ++x)
        m_window[size_t(y) * kWindowW + size_t(x)] = reinterpret_cast<const DWORD*>(pixels + size_t(y) * size_t(stride))[x];
  };
  host.postMessage = [](HWND, UINT, WPARAM, LPARAM) { return true; };
  host.getClientRect = [](HWND, RECT* rc) {
    *rc = RECT{0, 0, kWindowW, kWindowH};
    return true;
  };
  host.shellOpen = [](HWND, const char*, const char*) { return true; };
  host.getKeyState = [](int) { return short(0); };

  HWND fake = reinterpret_cast<HWND>(uintptr_t(0x1229));
  root = std::make_unique<BackLayer>();
  ASSERT_TRUE(root->CreateMain(kWindowW, kWindowH, fake, g_pics));
  EngineInit(fake, root.get(), g_pics, EngineProfile::Lobby);
  SetClientSize(kWindowW, kWindowH);

  box = new WarnMsgLayer();
  const WORD frameIds[9] = {256, 257, 258, 259, 260, 261, 262, 263, 264};
  ASSERT_TRUE(box->Create(frameIds, 15, 0xFFFFFF00, g_font14));
  box->SetParentRef(root.get());
  g_pBackLayer = root.get();
  g_pWarnMsgLayer = box;

  CreateCharacterEnv env;
  // These callbacks read the fixture's fields when called, so a test can change account, testMode
  // or now after SetUp.
  env.loginAccount = [this] { return account; };
  env.loginPassword = [this] { return password; };
  env.setLoginAccount = [this](const char* a) { accountsSet.push_back(a); };
  env.saveAccount = [this] { ++saves; };
  env.postCreated = [this] { ++created; };
  env.testMode = [this] { return testMode; };
  env.siteName = site;
  env.font14 = g_font14;
  env.font16 = g_font16;
  env.host = "127.0.0.1";
  env.contact = "客服QQ 10000";
  env.clock = [this] { return now; };
  frame = new CreateNickNameFrameLayer();
  frame->SetEnv(env);
  ASSERT_TRUE(frame->Create("ZX棋牌创建游戏角色", root.get()));
  root->SetFrameLayer(frame);
  Ticks(1);
  // Drops the set-up's log lines, so a test's first TakeLog starts at its own actions.
  TakeLog();
}

void CreateFrameTest::TearDown()
{
  g_pBackLayer = nullptr;
  g_pWarnMsgLayer = nullptr;
  delete frame;
  delete box;
  root.reset();
  ResetEngineHost();
  EngineReset();
  std::string ignored;
  while (LogTakeNotice(ignored)) {
  }
}

std::vector<std::string> CreateFrameTest::TakeMessages()
{
  std::vector<std::string> out;
  // Closing one message may bring up another, so this repeats until the slot is empty or holds
  // something other than the box.
  while (!root->SlotEmpty(SLOT_MODAL) && root->GetModalSlot() == box) {
    out.push_back(box->Label()->GetText());
    // "确定": the box tells the root, which closes the slot.
    root->OnChildNotify(box, 1, 0);
  }
  return out;
}

std::string CreateFrameTest::TakeMessage()
{
  std::vector<std::string> all = TakeMessages();
  EXPECT_LE(all.size(), 1u);
  return all.empty() ? std::string() : all.back();
}

void CreateFrameTest::Type(int row, const std::string& text)
{
  EditInputLayer* field = frame->RowField(row);
  Click(field->AbsX() + 2, field->AbsY() + 2);
  field->SelectAll();
  field->DeleteSelection(true);
  // A GBK character goes in as two WM_CHAR messages. The BYTE cast keeps bytes above 0x7F from
  // being sign-extended.
  for (char c : text)
    root->OnKey(WM_CHAR, WPARAM(BYTE(c)), 0);
}

void CreateFrameTest::PressEnter(int row)
{
  EditInputLayer* field = frame->RowField(row);
  SetFocusLayer(field);
  root->OnKey(WM_KEYDOWN, VK_RETURN, 0);
}

void CreateFrameTest::Click(int x, int y)
{
  root->OnWindowMouse(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  root->OnWindowMouse(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  root->OnWindowMouse(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void CreateFrameTest::ClickSubmit()
{
  ButtonLayer* b = frame->SubmitButton();
  Click(b->AbsX() + b->GetWidth() / 2, b->AbsY() + b->GetHeight() / 2);
}

std::string CreateFrameTest::SaveWindow(const char* name) const
{
  std::vector<DWORD> opaque(m_window.size());
  for (size_t i = 0; i < m_window.size(); ++i)
    opaque[i] = m_window[i] | 0xFF000000;
  Bytes png;
  EXPECT_TRUE(EncodePng(opaque.data(), kWindowW, kWindowH, kWindowW * 4, png));
  std::string path = std::string(HG_BINARY_DIR) + "/tests/create/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return path;
}
