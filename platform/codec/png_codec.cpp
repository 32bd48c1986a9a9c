// PNG through libpng, decoded straight into B, G, R, A rows. Every libpng call that may fail
// runs in a function with nothing to destroy, since libpng reports errors by longjmp.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>
#include "platform/codec/codec_internal.h"

namespace {

// Decodes PNG data into one BGRA frame and encodes BGRA rows as PNG. DecodePng and EncodePng fill
// a PngJob, and RunDecode and RunEncode pass it to libpng as both error and I/O pointer, so the
// callbacks reach the data, the output and the message through it. OnError stores the text and
// jumps back to the setjmp in the running function, which frees the libpng structs and returns
// false. Containers belong to the job or its caller, so the jump skips no destructor.
struct PngJob {
  const BYTE* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  char message[160] = "";
  DecodedImage* out = nullptr;
  std::vector<png_bytep> rows;
  // Writing.
  std::vector<BYTE>* written = nullptr;
  const DWORD* pixels = nullptr;
  int width = 0, height = 0, stride = 0;
};

// libpng requires that an error handler does not return, hence the jump. A long text is cut to fit
// message.
void OnError(png_structp png, png_const_charp text)
{
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "PNG: %s", text);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, size_t n)
{
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  // libpng expects exactly n bytes, with no short count to return. Comparing with the remainder
  // avoids overflow in pos + n.
  if (n > job->size - job->pos)
    png_error(png, "file ends early");
  std::memcpy(out, job->data + job->pos, n);
  job->pos += n;
}

// The row pointers lead into out's first frame, so its pixels must not be resized while libpng
// reads.
bool PrepareRows(PngJob* job, int width, int height)
{
  if (!AllocFrames(*job->out, width, height, 1))
    return false;
  try {
    job->rows.resize(size_t(height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  auto* base = reinterpret_cast<BYTE*>(job->out->frames[0].pixels.data());
  for (int y = 0; y < height; ++y)
    job->rows[y] = base + size_t(y) * size_t(width) * 4;
  return true;
}

bool RunDecode(PngJob* job)
{
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, OnError, OnWarning);
  if (!png) {
    std::strcpy(job->message, "PNG: out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::strcpy(job->message, "PNG: out of memory");
    return false;
  }
  // Set once both structs exist, so the handler can free both.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, job, ReadBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (!ImageSizeAllowed(width, height))
    png_error(png, "picture too large");

  // The transformations below bring each PNG layout to four 8-bit channels. A 16-bit sample keeps
  // its high byte: 0x1234 becomes 0x12.
  if (depth == 16)
    png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(png);
  // Values are scaled as well as widened: the 2-bit greys 0, 1, 2, 3 become 0, 85, 170, 255.
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  // Adds an opaque alpha byte after the colours where the picture has no alpha; existing alpha is
  // kept.
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The rows are spaced width * 4 bytes apart, so any other length would make libpng write outside
  // its row.
  if (png_get_rowbytes(png, info) != size_t(width) * 4)
    png_error(png, "unexpected row layout");

  if (!PrepareRows(job, int(width), int(height)))
    png_error(png, "out of memory");
  // Takes all row pointers at once because an interlaced picture fills the same rows over several
  // passes.
  png_read_image(png, job->rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void WriteBytes(png_structp png, png_bytep data, size_t n)
{
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  // The failure is carried out of the try block in ok, so that png_error jumps after the exception
  // has been handled and no exception passes through libpng.
  bool ok = true;
  try {
    job->written->insert(job->written->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok)
    png_error(png, "out of memory");
}

// Must exist although it has nothing to do: given null, libpng falls back to its own flush, which
// treats the I/O pointer as a FILE.
void FlushBytes(png_structp) {}

bool RunEncode(PngJob* job)
{
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, OnError, OnWarning);
  if (!png)
    return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, job, WriteBytes, FlushBytes);
  png_set_IHDR(png, info, png_uint_32(job->width), png_uint_32(job->height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The pixels are B, G, R, A in memory while PNG stores R, G, B, A. libpng swaps them in its own
  // copy of the row, so the caller's pixels stay unchanged.
  png_set_bgr(png);
  for (int y = 0; y < job->height; ++y) {
    const BYTE* row = reinterpret_cast<const BYTE*>(job->pixels) + size_t(y) * size_t(job->stride);
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool DecodePng(const BYTE* data, size_t size, DecodedImage& out, std::string& error)
{
  PngJob job;
  job.data = data;
  job.size = size;
  job.out = &out;
  if (RunDecode(&job))
    return true;
  error = job.message;
  return false;
}

bool EncodePng(const DWORD* pixels, int width, int height, int strideBytes, std::vector<BYTE>& out)
{
  out.clear();
  if (!pixels || width <= 0 || height <= 0 || strideBytes < width * 4)
    return false;
  PngJob job;
  job.written = &out;
  job.pixels = pixels;
  job.width = width;
  job.height = height;
  job.stride = strideBytes;
  if (RunEncode(&job))
    return true;
  // WriteBytes may already have appended part of a file, so a failure leaves out empty.
  out.clear();
  return false;
}
