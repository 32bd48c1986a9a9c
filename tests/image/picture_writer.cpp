/*
 * Builds small PNG and GIF pictures in memory through libpng and giflib. Both writers give the
 * library a pointer to a local string and a callback that appends each piece of output to it, so
 * nothing touches the disk. Palettes and other header data have to be set before the pixels are
 * written, and the closing call adds the end of the file to the string before it is returned.
 */
#include "tests/image/picture_writer.h"

#include <gif_lib.h>
#include <png.h>


namespace {

void AppendPng(png_structp png, png_bytep data, size_t n)
{
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), n);
}

// Returning n reports all the bytes as taken; giflib treats another count as a failed write.
int AppendGif(GifFileType* gif, const GifByteType* data, int n)
{
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(n));
  return n;
}

ColorMapObject* MakeMap(const std::vector<uint32_t>& colours)
{
  // A GIF colour table holds a power of two, at least 2: five colours give n = 8, with three black
  // entries at the end.
  int n = 2;
  while (n < int(colours.size()))
    n *= 2;
  std::vector<GifColorType> c(size_t(n), GifColorType{0, 0, 0});
  for (size_t i = 0; i < colours.size(); ++i)
    c[i] = GifColorType{GifByteType(colours[i] >> 16), GifByteType(colours[i] >> 8), GifByteType(colours[i])};
  return GifMakeMapObject(n, c.data());
}

}  // namespace

std::string WritePng(const PngSpec& spec)
{
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.depth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  // Takes whole triples only: seven bytes give two colours and the last byte is dropped.
  for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
    pal.push_back(png_color{spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
  if (!pal.empty())
    png_set_PLTE(png, info, pal.data(), int(pal.size()));
  if (!spec.trns.empty())
    png_set_tRNS(png, info, spec.trns.data(), int(spec.trns.size()), nullptr);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const auto& r : spec.rows)
    rows.push_back(const_cast<png_bytep>(r.data()));
  if (spec.interlaced)
    png_set_interlace_handling(png);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string WriteGif(int width, int height, const std::vector<uint32_t>& globalColours,
                     const std::vector<GifFrameSpec>& frames)
{
  std::string out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, AppendGif, &err);
  if (!gif)
    return out;
  // The graphics control extension belongs to GIF89a, and the version goes out with the screen
  // descriptor, so it is chosen first.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MakeMap(globalColours);
  EGifPutScreenDesc(gif, width, height, 8, 0, global);
  GifFreeMapObject(global);
  for (const GifFrameSpec& f : frames) {
    GraphicsControlBlock gcb{f.disposal, false, f.delay, f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    ColorMapObject* local = f.localColours.empty() ? nullptr : MakeMap(f.localColours);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
    if (local)
      GifFreeMapObject(local);
    std::vector<int> order;
    if (f.interlaced) {
      // Interlaced rows are stored in four passes: a height of 10 gives 0, 8, then 4, then 2, 6,
      // then 1, 3, 5, 7, 9.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < f.height; y += step[p])
          order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y)
        order.push_back(y);
    }
    for (int y : order)
      EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + size_t(y) * size_t(f.width)), f.width);
  }
  EGifCloseFile(gif, &err);
  return out;
}
