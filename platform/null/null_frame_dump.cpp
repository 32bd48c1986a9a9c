// Frame dumps: with HALLGATE_FRAME_DUMP naming a folder when a window is made, every present
// writes the window's whole front buffer, as it stands after that present, to
// <folder>/frame-000001.png, frame-000002.png, ... (one count for the process), so tests and bug
// reports see exactly what the engine drew. Written to a temporary name first, then renamed, so
// a reader never finds half a file.
#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/null/null_internal.h"

namespace {

std::mutex g_lock;
std::map<HWND, std::string> g_folders;
std::atomic<unsigned> g_count{0};

// Rows of B, G, R, X bytes as an RGB PNG. False on any failure (the file is then removed).
bool WritePng(const std::string& path, const std::vector<uint8_t>& bgrx, int width, int height)
{
  FILE* f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);  // a dump is for looking at, not for keeping small
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // the fourth byte of each pixel is dropped
    for (int y = 0; y < height; ++y)
      png_write_row(png, const_cast<png_bytep>(&bgrx[size_t(y) * size_t(width) * 4]));
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (fclose(f) != 0)
    ok = false;
  if (!ok)
    std::remove(path.c_str());
  return ok;
}

}  // namespace

void nullplat::OpenFrameDump(HWND hwnd)
{
  const char* folder = getenv("HALLGATE_FRAME_DUMP");
  if (!folder || !*folder)
    return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::lock_guard<std::mutex> g(g_lock);
  g_folders[hwnd] = folder;
}

void nullplat::Presented(HWND hwnd, const RECT&)
{
  std::string folder;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_folders.find(hwnd);
    if (it == g_folders.end())
      return;
    folder = it->second;
  }
  std::vector<uint8_t> frame;
  int width, height;
  {
    std::lock_guard<std::mutex> g(hwnd->frontLock);
    width = hwnd->frontWidth;
    height = hwnd->frontHeight;
    frame.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
      std::memcpy(&frame[size_t(y) * size_t(width) * 4], hwnd->FrontRow(y), size_t(width) * 4);
  }
  if (width <= 0 || height <= 0)
    return;
  char name[32];
  snprintf(name, sizeof name, "frame-%06u.png", ++g_count);
  std::string path = folder + "/" + name;
  std::string temp = path + ".part";
  if (!WritePng(temp, frame, width, height) || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    static std::once_flag warned;
    std::call_once(warned, [&] { fprintf(stderr, "frame dump: cannot write %s\n", path.c_str()); });
  }
}
