/*
 * Writes a small program folder to disk once per test binary, loads it into one shared picture
 * manager, and builds a fresh root layer on a made-up window for each test. The global environment
 * runs before the tests and fills g_folder and g_pics, which the helpers and the fixture then rely
 * on. SetUp replaces the engine host's callbacks with lambdas that record into the fixture's
 * members, so a tick of the root ends up as pixels and rectangles a test can read. TearDown undoes
 * this before the members go away.
 */
#include "engine_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/log.h"
#include "media/ani_data.h"
#include "media/scramble.h"
#include "platform/image_codec.h"
#include "platform/path.h"

namespace {

std::string g_folder;
PicManager* g_pics = nullptr;
// Byte offset in the log up to which TakeLog has already handed out text.
size_t g_logMark = 0;

void WriteBytes(const std::string& path, const void* data, size_t size)
{
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(data), std::streamsize(size));
}

// A picture file as the packing tool leaves it: PNG with scrambled pixels.
void WritePicture(const std::string& name, int w, int h, const std::vector<DWORD>& pixels)
{
  // Scrambling works in place, so it is done on a copy.
  std::vector<DWORD> scrambled = pixels;
  ScrambleImageBytes(scrambled.data(), w, h, w * 4);
  std::vector<BYTE> png;
  ASSERT_TRUE(EncodePng(scrambled.data(), w, h, w * 4, png));
  WriteBytes(g_folder + "/pics/" + name, png.data(), png.size());
}

std::vector<DWORD> Solid(int w, int h, DWORD c) { return std::vector<DWORD>(size_t(w) * size_t(h), c); }

void BuildFolder()
{
  // A writable array, because mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/hg_engine_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  g_folder = tmpl;
  ASSERT_EQ(system(("mkdir -p " + g_folder + "/pics").c_str()), 0);
  // The index files are opened by bare name later, so the working directory has to be this folder.
  ASSERT_EQ(chdir(g_folder.c_str()), 0);

  struct Pic {
    std::string name;
    int w, h;
    std::vector<DWORD> px;
  };
  // The position in this list becomes the picture's id, so the order of the pushes must match
  // TestPic: buttons 0 to 2, tiles 3 to 15, then 16, 17 and 18.
  std::vector<Pic> pics;
  for (int i = 0; i < 3; ++i) {
    // Left half opaque (a colour per state), right half fully transparent.
    std::vector<DWORD> px(64, 0x00000000);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 4; ++x)
        px[size_t(y * 8 + x)] = 0xFF000000 | (0x40u << (8 * i));
    pics.push_back({"btn" + std::to_string(i) + ".png", 8, 8, px});
  }
  // Each tile gets its own grey: i = 0 gives 0xFF101010, i = 12 gives 0xFFD0D0D0. The
  // multiplication disturbs the alpha byte, so it is set again by the OR.
  for (int i = 0; i < 13; ++i)
    pics.push_back({"tile" + std::to_string(i) + ".png", 8, 8, Solid(8, 8, 0xFF101010u * DWORD(i + 1) | 0xFF000000)});
  pics.push_back({"big.png", 130, 130, Solid(130, 130, 0xFF202020)});
  pics.push_back({"odd.png", 30, 30, Solid(30, 30, 0xFF202020)});
  pics.push_back({"narrow.png", 8, 4, Solid(8, 4, 0xFF202020)});

  // The head is four bytes, with the count in bytes 0 and 2. A single byte holds it only while
  // there are fewer than 256 pictures.
  std::vector<BYTE> idx(4);
  idx[0] = idx[2] = BYTE(pics.size());
  for (size_t i = 0; i < pics.size(); ++i) {
    WritePicture(pics[i].name, pics[i].w, pics[i].h, pics[i].px);
    st_FilePic rec;
    rec.id = WORD(i);
    rec.W = WORD(pics[i].w);
    rec.H = WORD(pics[i].h);
    snprintf(rec.FNAME, sizeof rec.FNAME, "pics\\%s", pics[i].name.c_str());
    BYTE out[FILE_PIC_SIZE];
    StoreFilePic(rec, out);
    idx.insert(idx.end(), out, out + FILE_PIC_SIZE);
  }
  WriteBytes(g_folder + "/PicIdx.Bin", idx.data(), idx.size());

  // Two animations over the three button pictures: a still one (the button) and one played once.
  std::vector<BYTE> ani = {2, 0};
  for (int k = 0; k < 2; ++k) {
    AniPlayData a;
    a.nAniW = 8;
    a.nAniH = 8;
    a.nStep = k == 0 ? 0 : 1;
    a.wRepeat = k == 0 ? 0xFFFF : 1;
    snprintf(a.szName, sizeof a.szName, "%s", k == 0 ? "ani\\button" : "ani\\play");
    BYTE head[ANI_PLAY_DATA_SIZE];
    StoreAniHead(a, head);
    ani.insert(ani.end(), head, head + ANI_PLAY_DATA_SIZE);
    BYTE count[4] = {3, 0, 0, 0};
    ani.insert(ani.end(), count, count + 4);
    for (DWORD p = 0; p < 3; ++p) {
      FrameData f;
      f.byDrawMode = BLIT_TRANS;
      f.byAlpha = 255;
      f.wWait = 1;
      BYTE rf[FRAME_DATA_SIZE];
      StoreFrame(f, p, rf);
      ani.insert(ani.end(), rf, rf + FRAME_DATA_SIZE);
    }
  }
  WriteBytes(g_folder + "/AniIdx.Bin", ani.data(), ani.size());
}

class EngineEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    BuildFolder();
    std::string win;
    ASSERT_TRUE(WinPathFromNative(g_folder, win));
    LogSetFolder(win.c_str(), LogProfile::Lobby);
    ASSERT_TRUE(LogOpen(0, false));
    LogSetDirectNotice(false);  // notices queue up, as in the running lobby
    g_pics = new PicManager();
    ASSERT_TRUE(g_pics->InitManager());
    ASSERT_TRUE(g_pics->ReadPicIdx("PicIdx.Bin", 0)) << g_pics->LastError();
    ASSERT_TRUE(g_pics->ReadAniIdx("AniIdx.Bin", 0, 0, 0)) << g_pics->LastError();
    RegisterCursor(CURSOR_ARROW);
    RegisterCursor(CURSOR_HAND);
  }
  void TearDown() override
  {
    // Leaves the folder before deleting it. An empty g_folder means mkdtemp never succeeded, so
    // there is nothing to remove.
    if (chdir("/tmp") == 0 && !g_folder.empty())
      (void)!system(("rm -rf " + g_folder).c_str());
  }
};

// Registered during static initialisation, hence before the tests run. GoogleTest takes ownership
// of the pointer.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

// Valid only once the environment's SetUp has run, so not from static initialisers.
PicManager& TestPics() { return *g_pics; }
const std::string& TestFolder() { return g_folder; }

void FrameIds(WORD ids[9])
{
  for (int i = 0; i < 9; ++i)
    ids[i] = WORD(PIC_TILE0 + i);
}

void CornerIds(WORD ids[4])
{
  for (int i = 0; i < 4; ++i)
    ids[i] = WORD(PIC_TILE0 + 9 + i);
}

WORD MakeTempPic(int w, int h, DWORD colour)
{
  auto* s = new Surface();
  s->Create(w, h);
  s->FillAll(colour);
  return g_pics->AddTempPic(s, nullptr);
}

// Rereads the whole file and returns what lies past the mark: with the mark at 100 and 140 bytes
// in the file, the last 40. A file shorter than the mark is returned whole.
std::string TakeLog()
{
  std::string native;
  NativePath(LogCurrentPath().c_str(), native);
  std::ifstream f(native, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string all = ss.str();
  std::string tail = g_logMark <= all.size() ? all.substr(g_logMark) : all;
  g_logMark = all.size();
  return tail;
}

std::vector<std::string> TakeNotices()
{
  std::vector<std::string> out;
  std::string line;
  while (LogTakeNotice(line))
    out.push_back(line);
  return out;
}

void EngineTest::SetUp()
{
  EngineReset();
  // Both results are dropped, so that a test sees only its own log lines and notices.
  TakeLog();
  TakeNotices();
  m_window.assign(size_t(kClientW) * kClientH, 0);
  EngineHost& host = GetEngineHost();
  // Copies just the presented rectangle, right and bottom exclusive; rc must lie inside the client
  // area. For {10, 20, 30, 25} that is five rows of 80 bytes, the first going to m_window[6410].
  host.present = [this](HWND, const BYTE* pixels, int stride, int, int, const RECT& rc) {
    m_presented.push_back(rc);
    for (int y = rc.top; y < rc.bottom; ++y)
      std::memcpy(&m_window[size_t(y) * kClientW + size_t(rc.left)], pixels + size_t(y) * size_t(stride) + size_t(rc.left) * 4,
                  size_t(rc.right - rc.left) * 4);
  };
  host.postMessage = [this](HWND, UINT m, WPARAM w, LPARAM) {
    m_posted.emplace_back(m, w);
    return true;
  };
  host.getClientRect = [](HWND, RECT* rc) {
    *rc = RECT{0, 0, kClientW, kClientH};
    return true;
  };
  host.shellOpen = [this](HWND, const char* verb, const char* file) {
    m_opened.push_back(std::string(verb) + " " + file);
    return true;
  };
  // The high bit marks a key as held, as in GetKeyState. Keys a test never set read as up.
  host.getKeyState = [this](int key) { return short(m_keys[key] ? 0x8000 : 0); };
  host.publishAccessible = [](HWND, const AccessibleTree&) {};  // the window is made up

  HWND fake = reinterpret_cast<HWND>(uintptr_t(0x1000));
  m_root = std::make_unique<BackLayer>();
  ASSERT_TRUE(m_root->CreateMain(kClientW, kClientH, fake, &TestPics()));
  EngineInit(fake, m_root.get(), &TestPics(), EngineProfile::Lobby);
  m_frame = std::make_unique<StaticLayer>("frame");
  ASSERT_TRUE(m_frame->CreateBlank(kClientW, kClientH, BLIT_COMMON, 255, POINT{0, 0}, m_root.get()));
  m_frame->FillColour(0xFF000000);
  m_root->SetFrameLayer(m_frame.get());
  m_root->OnTick();  // the slots' first draw
  // Forgets the first draw's rectangles; its pixels stay in m_window.
  m_presented.clear();
}

void EngineTest::TearDown()
{
  // The root goes first, while the frame it points to still exists. The host's lambdas capture
  // this fixture, so they must be reset before it is destroyed.
  m_root.reset();
  m_frame.reset();
  ResetEngineHost();
  EngineReset();
  TakeNotices();
}

bool ProbeLayer::Make(BaseLayer* parent, int x, int y, int w, int h, DWORD colour, int drawMode)
{
  WORD id = MakeTempPic(w, h, colour);
  if (!id)
    return false;
  if (!InitFromPicture(TestPics().GetPic(id), drawMode, POINT{0, 0}, POINT{0, 0}, 255, parent))
    return false;
  return parent->AddChild(this, x, y);
}
