// JPEG through libjpeg-turbo, decoded straight into B, G, R, A rows (alpha 255). libjpeg
// reports errors by longjmp from our error handler, so the calls that may fail run in
// functions with nothing to destroy.
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>
#include "platform/codec/codec_internal.h"

namespace {

// Decodes JPEG data into one BGRA frame and encodes BGRA rows as JPEG. DecodeJpeg and EncodeJpeg
// own a job that holds the buffers and the error state, while RunDecode and RunEncode make the
// libjpeg calls. OnErrorExit and Fail store a message and jump back to the setjmp in the running
// function, which destroys the libjpeg object and returns false. mgr must stay the first member,
// because the handlers cast cinfo->err back to JpegError.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 8];
  bool endedEarly;
};

void OnErrorExit(j_common_ptr cinfo)
{
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  std::snprintf(err->message, sizeof err->message, "JPEG: %s", text);
  std::longjmp(err->jump, 1);
}

// Warnings are silent, except that data ending early makes the file a failure: libjpeg would
// fill the missing part with grey.
void OnMessage(j_common_ptr cinfo, int level)
{
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
    err->endedEarly = true;
}

// cmykRow lives here and not in RunDecode, so a longjmp skips no destructor and DecodeJpeg
// releases the row.
struct JpegJob {
  const BYTE* data = nullptr;
  size_t size = 0;
  DecodedImage* out = nullptr;
  std::vector<BYTE> cmykRow;
  JpegError err{};
};

// Catching the exception here lets RunDecode go through Fail, which also destroys the libjpeg
// object.
bool PrepareCmykRow(JpegJob* job, size_t width)
{
  try {
    job->cmykRow.resize(width * 4);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void Fail(j_decompress_ptr cinfo, const char* text)
{
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "JPEG: %s", text);
  std::longjmp(err->jump, 1);
}

bool RunDecode(JpegJob* job)
{
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  // jpeg_std_error fills in the whole handler table, so our two handlers must be set after it.
  cinfo.err = jpeg_std_error(&job->err.mgr);
  job->err.mgr.error_exit = OnErrorExit;
  job->err.mgr.emit_message = OnMessage;
  job->err.endedEarly = false;
  // Set before the object is created, since creation itself can fail. The zeroed cinfo makes the
  // destroy call harmless at that stage.
  if (setjmp(job->err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, job->data, (unsigned long)job->size);
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg converts YCCK to CMYK but not CMYK to RGB, so those files are read as four inks and
  // converted below. The others are written as BGRA directly into the frame.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  // The header alone gives the size; it is checked before jpeg_start_decompress allocates its
  // working memory.
  if (!ImageSizeAllowed(cinfo.image_width, cinfo.image_height))
    Fail(&cinfo, "picture too large");
  jpeg_start_decompress(&cinfo);
  const int width = int(cinfo.output_width), height = int(cinfo.output_height);
  if (!AllocFrames(*job->out, width, height, 1) || (cmyk && !PrepareCmykRow(job, size_t(width))))
    Fail(&cinfo, "out of memory");
  DWORD* pixels = job->out->frames[0].pixels.data();
  while (cinfo.output_scanline < cinfo.output_height) {
    DWORD* row = pixels + size_t(cinfo.output_scanline) * size_t(width);
    JSAMPROW target = cmyk ? job->cmykRow.data() : reinterpret_cast<JSAMPROW>(row);
    if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
      Fail(&cinfo, "file ends early");
    if (cmyk) {
      // Adobe's CMYK JPEG files store the inks inverted; 255 is no ink.
      const BYTE* p = job->cmykRow.data();
      for (int x = 0; x < width; ++x, p += 4) {
        // With inverted inks each colour is the product of its ink and black: c = 200 and k = 128
        // give red 200 * 128 / 255 = 100, and 255 with 255 stays 255.
        const unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        row[x] = 0xFF000000u | ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
      }
    }
    if (job->err.endedEarly)
      Fail(&cinfo, "file ends early");
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // The end of the data may first be noticed in jpeg_finish_decompress. No jump happens then and
  // message stays empty, so DecodeJpeg supplies the text.
  return !job->err.endedEarly;
}

struct JpegWriteJob {
  const DWORD* pixels = nullptr;
  int width = 0, height = 0, stride = 0, quality = 90;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  JpegError err{};
};

bool RunEncode(JpegWriteJob* job)
{
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&job->err.mgr);
  job->err.mgr.error_exit = OnErrorExit;
  job->err.mgr.emit_message = OnMessage;
  if (setjmp(job->err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // Starting from a null buffer, libjpeg allocates the output with malloc and enlarges it as
  // needed. The final pointer and size are stored by jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &job->buffer, &job->size);
  cinfo.image_width = JDIMENSION(job->width);
  cinfo.image_height = JDIMENSION(job->height);
  cinfo.input_components = 4;
  // Must be set before jpeg_set_defaults, which chooses the file's colour space from it. JPEG has
  // no alpha, so the fourth byte is ignored.
  cinfo.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&cinfo);
  // TRUE keeps the quantization values within the 8-bit range that baseline JPEG requires.
  jpeg_set_quality(&cinfo, job->quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const BYTE*>(job->pixels) +
                                        size_t(cinfo.next_scanline) * size_t(job->stride));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(const BYTE* data, size_t size, DecodedImage& out, std::string& error)
{
  JpegJob job;
  job.data = data;
  job.size = size;
  job.out = &out;
  if (RunDecode(&job))
    return true;
  error = job.err.endedEarly && !job.err.message[0] ? "JPEG: file ends early" : job.err.message;
  return false;
}

bool EncodeJpeg(const DWORD* pixels, int width, int height, int strideBytes, int quality, std::vector<BYTE>& out)
{
  out.clear();
  // The stride is in bytes and may include padding: a width of 3 needs at least 12, and a
  // Surface's 16 is accepted.
  if (!pixels || width <= 0 || height <= 0 || strideBytes < width * 4)
    return false;
  JpegWriteJob job;
  job.pixels = pixels;
  job.width = width;
  job.height = height;
  job.stride = strideBytes;
  job.quality = quality;
  const bool ok = RunEncode(&job);
  if (ok && job.buffer)
    out.assign(job.buffer, job.buffer + job.size);
  std::free(job.buffer);
  return ok && !out.empty();
}
