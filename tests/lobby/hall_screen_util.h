// What the hall looks like from outside the lobby: the screen grabbed, the game tree's selected
// row found on it, and the processes a walk leaves behind in its folders.
#pragma once
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "media/surface.h"
#include "platform/image_codec.h"
#include "platform/path.h"
#include "tests/common/x11_util.h"

namespace lobbytest {

// Ends the processes the lobby started that still run in this walk's folders (the updater, a
// client): found by their working folder, ended by their ids.
inline void EndProcessesIn(const std::string& root)
{
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string cwd = std::filesystem::read_symlink(e.path() / "cwd", ec).string();
    if (!ec && cwd.rfind(root, 0) == 0 && pid_t(atoi(name.c_str())) != getpid())
      kill(pid_t(atoi(name.c_str())), SIGKILL);
  }
}

// The screen as pixels (0xRRGGBB).
struct Screen {
  int w = 0, h = 0;
  std::vector<DWORD> px;
  DWORD At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; }
};

// A picture file (a native path) as pixels.
inline bool LoadPicture(const std::string& file, Screen& out)
{
  std::string win, error;
  DecodedImage image;
  if (!WinPathFromNative(file, win) || !DecodeImageFile(win.c_str(), image, ImageFrames::First, error))
    return false;
  out.w = image.width;
  out.h = image.height;
  out.px = image.frames[0].pixels;
  return true;
}

inline bool GrabScreen(const std::string& folder, Screen& out)
{
  std::string file = folder + "/screen.png";
  xtest::Shell("import -window root '" + file + "' 2>/dev/null");
  return LoadPicture(file, out);
}

// A picture file (a native path) in a Surface, descrambled where it is one of the skin's.
inline bool LoadSurface(const std::string& file, Surface& out, bool descramble)
{
  std::string win;
  if (!WinPathFromNative(file, win))
    return false;
  std::vector<char> path(win.begin(), win.end());
  path.push_back(0);
  return out.LoadFromFile(path.data(), descramble) == 0;
}

// A picture of the skin as the lobby shows it (its pixels descrambled).
inline bool LoadSkinPicture(const std::string& file, Screen& out)
{
  Surface picture;
  if (!LoadSurface(file, picture, true))
    return false;
  out.w = picture.Width();
  out.h = picture.Height();
  out.px.clear();
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x)
      out.px.push_back(picture.GetPixel(x, y));
  return true;
}

inline bool NearColour(DWORD a, DWORD b, int tolerance = 6)
{
  for (int k = 0; k < 24; k += 8)
    if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > tolerance)
      return false;
  return true;
}

// Whether the login dialog is drawn with its top-left corner at (x, y) of the screen: the
// places no control covers show its background picture (LOGINPACK/mZXHallGate.jpg).
inline bool LoginDrawnAt(const Screen& s, const Screen& background, int x, int y)
{
  static const int kBare[][2] = {{5, 150}, {8, 395}, {330, 60}, {590, 200}, {200, 350}, {30, 250}, {300, 250}, {250, 5}};
  for (const auto& p : kBare)
    if (x + p[0] >= s.w || y + p[1] >= s.h || !NearColour(s.At(x + p[0], y + p[1]), background.At(p[0], p[1])))
      return false;
  return true;
}

// Whether the hall's drawn frame shows with its top-left corner at (x, y): the top bar
// (LoginScript/Hall/TopBar.png at (1, 1)) left of its buttons, and the user card of a VIP
// player, whose lines are in the VIP red, right of the avatar.
inline bool HallFrameDrawnAt(const Screen& s, const Screen& topBar, int x, int y)
{
  int opaque = 0;
  for (int bx = 4; bx < 120; bx += 7)
    for (int by = 2; by < topBar.h - 2; by += 5) {
      if (topBar.px[size_t(by) * size_t(topBar.w) + size_t(bx)] >> 24 != 0xFF)
        continue;  // blended with what lies below
      ++opaque;
      if (x + 1 + bx >= s.w || y + 1 + by >= s.h || !NearColour(s.At(x + 1 + bx, y + 1 + by), topBar.At(bx, by)))
        return false;
    }
  if (opaque < 20)
    return false;
  int red = 0;
  for (int cy = y + 118; cy < std::min(s.h, y + 118 + 64); ++cy)
    for (int cx = x + 4 + 76; cx < std::min(s.w, x + 4 + 220); ++cx)
      red += NearColour(s.At(cx, cy), 0xBD032F, 24);
  return red > 100;
}

// The game tree's selected row on the screen: the band of rows drawn in the selection colour
// inside the tree's column, and the right end of the white text on it. False when none shows.
inline bool SelectedRow(const Screen& s, int treeLeft, int treeTop, int treeBottom, int* textX, int* rowY)
{
  auto selected = [](DWORD p) {
    const int r = int(p >> 16) & 0xFF, b = int(p) & 0xFF;
    return b > 150 && r < 120 && b - r > 60;  // the theme's blue selection
  };
  int top = -1, bottom = -1;
  for (int y = treeTop; y < std::min(treeBottom, s.h); ++y) {
    int n = 0;
    for (int x = treeLeft + 30; x < treeLeft + 250; ++x)
      n += selected(s.At(x, y));
    if (n > 150) {
      if (top < 0)
        top = y;
      bottom = y;
    } else if (top >= 0) {
      break;
    }
  }
  if (top < 0)
    return false;
  int right = -1;
  for (int y = top; y <= bottom; ++y)
    for (int x = treeLeft + 20; x < treeLeft + 250; ++x)
      if ((s.At(x, y) & 0xFFFFFF) == 0xFFFFFF)
        right = std::max(right, x);
  *rowY = (top + bottom) / 2;
  *textX = right > 0 ? right - 4 : treeLeft + 80;
  return true;
}

}  // namespace lobbytest
