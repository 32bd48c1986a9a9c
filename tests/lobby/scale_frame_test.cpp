// The lobby's drawn frames at scale 2 against the same frames at scale 1: the lobby runs on
// the null backend (hallgate-shots logs in by itself from a saved account) with GDK_SCALE set,
// and the frames it presents are compared. At scale 2 the login dialog and the hall's top bar
// must have the scale-1 layout at twice the pixels, with edges as sharp per logical pixel and
// detail finer than a logical pixel (not the scale-1 frame enlarged, sharply or smoothly).
#include "hall_screen_util.h"
#include "lobby_gui_util.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "media/surface.h"
#include "platform/path.h"

using namespace lobbytest;

namespace {

constexpr int kLoginW = 600, kLoginH = 400;
constexpr int kTopBarH = 100;  // the hall's top bar and the title rows below it

struct Frames {
  Surface login, hall;
};

bool LoadPng(const std::string& file, Surface& out) { return LoadSurface(file, out, false); }

// The saved account hallgate-shots logs in with, in the record's older plain form (each
// password byte with its halves exchanged).
void SaveAccount(const std::string& file)
{
  std::string record(1124, '\0');
  record.replace(34, 8, "player01");
  const std::string password = "123456";
  for (size_t i = 0; i < password.size(); ++i) {
    const unsigned c = BYTE(password[i]);
    record[51 + i] = char(((c << 4) | (c >> 4)) & 0xFF);
  }
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << record;
}

// The last login frame before Enter and the last frame of all (the hall) of a run at scale.
void Shoot(int scale, Frames& out)
{
  LobbyRun run;
  run.StartServer();
  SaveAccount(run.Data() + "/VantorGames/ZXHallGate/Account.bin");
  const std::string dump = run.Root() + "/frames";
  fs::create_directories(dump);
  pid_t pid = Spawn(run.Prog(), {HG_BINARY_DIR "/hallgate-shots"},
                    {"HOME=" + run.Root(), "XDG_DATA_HOME=" + run.Data(), "HALLGATE_FRAME_DUMP=" + dump,
                     "GDK_SCALE=" + std::to_string(scale), "ALSOFT_DRIVERS=null", "ASAN_OPTIONS=detect_leaks=0"},
                    run.Root() + "/shots.err");
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 90000)) << "hallgate-shots hangs";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lobby did not reach the hall at scale " << scale;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dump))
    if (e.path().filename().string().rfind("frame-", 0) == 0)
      names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  const size_t pressed = size_t(std::atoi(ReadLines(dump + "/login-frames").at(0).c_str()));
  ASSERT_FALSE(names.empty());
  for (size_t i = 0; i < std::min(pressed, names.size()); ++i) {
    Surface s;
    if (LoadPng(names[i], s) && s.Width() == kLoginW * scale && s.Height() == kLoginH * scale)
      out.login = std::move(s);
  }
  ASSERT_FALSE(out.login.IsEmpty()) << "no login frame of " << kLoginW * scale << " x " << kLoginH * scale;
  ASSERT_TRUE(LoadPng(names.back(), out.hall));
  ASSERT_NE(out.hall.Width(), out.login.Width()) << "the last frame is not the hall's";
}

int Luma(DWORD p) { return (int((p >> 16) & 0xFF) * 3 + int((p >> 8) & 0xFF) * 6 + int(p & 0xFF)) / 10; }

// Neighbouring pixels (across and down) of an area whose brightness differs by 64 or more.
long SharpEdges(const Surface& s, int w, int h)
{
  long n = 0;
  for (int y = 0; y + 1 < h; ++y)
    for (int x = 0; x + 1 < w; ++x) {
      const int l = Luma(s.GetPixel(x, y));
      n += std::abs(l - Luma(s.GetPixel(x + 1, y))) >= 64;
      n += std::abs(l - Luma(s.GetPixel(x, y + 1))) >= 64;
    }
  return n;
}

struct Comparison {
  double edgeRatio = 0;     // sharp edges per logical pixel at scale 2 over those at scale 1
  double blocksAlike = 0;   // share of 8 x 8 logical blocks of the same mean colour
  double finerDetail = 0;   // share of 2 x 2 device blocks that are not one colour
};

// The area w x h (logical) of two frames at scales 1 and 2.
Comparison Compare(const Surface& one, const Surface& two, int w, int h)
{
  Comparison c;
  // An edge one logical pixel long is two device pixels long.
  c.edgeRatio = double(SharpEdges(two, 2 * w, 2 * h)) / 2.0 / double(std::max(1L, SharpEdges(one, w, h)));
  int alike = 0, blocks = 0;
  for (int by = 0; by + 8 <= h; by += 8)
    for (int bx = 0; bx + 8 <= w; bx += 8) {
      double m1[3] = {}, m2[3] = {};
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          for (int k = 0; k < 3; ++k) {
            m2[k] += (two.GetPixel(2 * bx + x, 2 * by + y) >> (8 * k) & 0xFF) / 256.0;
            if (x < 8 && y < 8)
              m1[k] += (one.GetPixel(bx + x, by + y) >> (8 * k) & 0xFF) / 64.0;
          }
      bool same = true;
      for (int k = 0; k < 3; ++k)
        same &= std::abs(m1[k] - m2[k]) <= 12;
      alike += same;
      ++blocks;
    }
  c.blocksAlike = double(alike) / std::max(1, blocks);
  int mixed = 0, all = 0;
  for (int y = 0; y + 1 < 2 * h; y += 2)
    for (int x = 0; x + 1 < 2 * w; x += 2) {
      const DWORD p = two.GetPixel(x, y);
      mixed += !(p == two.GetPixel(x + 1, y) && p == two.GetPixel(x, y + 1) && p == two.GetPixel(x + 1, y + 1));
      ++all;
    }
  c.finerDetail = double(mixed) / std::max(1, all);
  return c;
}

class ScaleFrames : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_one = new Frames;
    s_two = new Frames;
    Shoot(1, *s_one);
    Shoot(2, *s_two);
  }
  static void TearDownTestSuite()
  {
    delete s_one;
    delete s_two;
  }
  void SetUp() override
  {
    ASSERT_FALSE(s_one->hall.IsEmpty() || s_two->hall.IsEmpty()) << "the runs did not give their frames";
  }
  static Frames* s_one;
  static Frames* s_two;
};
Frames* ScaleFrames::s_one = nullptr;
Frames* ScaleFrames::s_two = nullptr;

}  // namespace

TEST_F(ScaleFrames, TheLoginAndTheHallsTopBarAreDrawnAtDevicePixels)
{
  // The hall fills the same logical work area at both scales.
  ASSERT_EQ(s_two->hall.Width(), 2 * s_one->hall.Width());
  ASSERT_EQ(s_two->hall.Height(), 2 * s_one->hall.Height());
  struct Area {
    const char* what;
    const Surface &one, &two;
    int w, h;
  } areas[] = {
      {"login dialog", s_one->login, s_two->login, kLoginW, kLoginH},
      {"hall's top bar", s_one->hall, s_two->hall, s_one->hall.Width(), kTopBarH},
  };
  for (const Area& a : areas) {
    const Comparison c = Compare(a.one, a.two, a.w, a.h);
    // A smooth enlargement keeps about a third of the edges; a sharp one keeps them but has
    // no detail finer than a logical pixel.
    EXPECT_GE(c.edgeRatio, 0.8) << a.what;
    EXPECT_GE(c.finerDetail, 0.03) << a.what;
    // The same layout: everything where it is at scale 1, to within a logical pixel or so.
    EXPECT_GE(c.blocksAlike, 0.97) << a.what;
  }
}
