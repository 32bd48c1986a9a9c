// Picture files: PNG, JPEG and GIF decoded into rows of B, G, R, A bytes (the value 0xAARRGGBB,
// straight alpha), and PNG / JPEG encoding for the tools that write pictures.
#pragma once
#include <cstddef>
#include <string>
#include <vector>
#include "platform/types.h"

struct DecodedFrame {
  std::vector<DWORD> pixels;  // width x height, top-down, rows width * 4 bytes apart
  UINT delay = 0;             // hundredths of a second (GIF frames; 0 otherwise)
};

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<DecodedFrame> frames;  // one for PNG and JPEG; every GIF frame as a viewer shows it
};

enum class ImageFrames { First, All };

// Decodes a picture held in memory; the format is told by its first bytes. False with a short
// English reason in error for a file that is not a picture, is truncated or too large.
bool DecodeImage(const void* data, size_t size, DecodedImage& out, ImageFrames which, std::string& error);
// The same for a file (Windows-form path).
bool DecodeImageFile(const char* winPath, DecodedImage& out, ImageFrames which, std::string& error);

// The largest picture decoded: 16 777 216 pixels (4096 x 4096, 64 MB of decoded pixels), width
// x height summed over the frames kept. The header decides: a larger picture is refused before
// any of its pixel memory is taken, so a few bytes of outside input never cost more than that.
// The biggest picture the programs draw is a window-sized background, far below it.
constexpr size_t kMaxImagePixels = size_t(4096) * 4096;

// Tests may lower the limit to reach it with small pictures; the programs keep the default.
void SetImageDecodeLimit(size_t maxPixels);
size_t GetImageDecodeLimit();

// Encoders; strideBytes is the distance of rows in pixels. PNG keeps every byte (8-bit RGBA);
// JPEG drops alpha. False when the encoder fails.
bool EncodePng(const DWORD* pixels, int width, int height, int strideBytes, std::vector<BYTE>& out);
bool EncodeJpeg(const DWORD* pixels, int width, int height, int strideBytes, int quality, std::vector<BYTE>& out);
