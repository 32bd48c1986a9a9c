// Picks the decoder by the first bytes of the file.
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include "platform/codec/codec_internal.h"
#include "platform/path.h"

namespace {

// Recognises PNG, JPEG and GIF data by signature and hands it to the matching decoder.
// DecodeImageFile reads a file and passes its bytes to DecodeImage, which empties out before
// decoding and again on failure. The decoders share ImageSizeAllowed and its atomic pixel limit,
// which can therefore be changed while another thread decodes.
std::atomic<size_t> g_maxPixels{kMaxImagePixels};

bool StartsWith(const BYTE* data, size_t size, const char* magic, size_t n)
{
  // The size test comes first, so memcmp does not read past short data.
  return size >= n && std::memcmp(data, magic, n) == 0;
}

}  // namespace

void SetImageDecodeLimit(size_t maxPixels)
{
  g_maxPixels = maxPixels;
}

size_t GetImageDecodeLimit()
{
  return g_maxPixels;
}

// Dividing the limit avoids overflow in width * height. With a limit of 1000 and width 30, 1000 /
// 30 gives 33, so height 33 passes and 34 fails.
bool ImageSizeAllowed(size_t width, size_t height)
{
  // Rows of a Surface are addressed with 32-bit offsets, whatever the limit is set to.
  return width <= size_t(INT_MAX) / 4 && height <= size_t(INT_MAX) &&
         (width == 0 || height <= g_maxPixels.load() / width);
}

bool AllocFrames(DecodedImage& out, int width, int height, size_t frames)
{
  try {
    out.width = width;
    out.height = height;
    out.frames.resize(frames);
    for (DecodedFrame& f : out.frames)
      f.pixels.assign(size_t(width) * size_t(height), 0);
    return true;
  } catch (const std::bad_alloc&) {
    out = DecodedImage();
    return false;
  }
}

// which matters for GIF alone; the other two decoders produce one frame.
bool DecodeImage(const void* data, size_t size, DecodedImage& out, ImageFrames which, std::string& error)
{
  out = DecodedImage();
  const auto* bytes = static_cast<const BYTE*>(data);
  bool ok;
  if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8))
    ok = DecodePng(bytes, size, out, error);
  else if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3))
    ok = DecodeJpeg(bytes, size, out, error);
  else if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6))
    ok = DecodeGif(bytes, size, out, which, error);
  else {
    error = size == 0 ? "empty file" : "not a PNG, JPEG or GIF file";
    ok = false;
  }
  if (!ok)
    out = DecodedImage();
  return ok;
}

bool DecodeImageFile(const char* winPath, DecodedImage& out, ImageFrames which, std::string& error)
{
  std::vector<char> data;
  if (!ReadWholeFile(winPath, data)) {
    out = DecodedImage();
    error = "cannot read the file";
    return false;
  }
  return DecodeImage(data.data(), data.size(), out, which, error);
}
