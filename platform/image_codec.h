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

// Pictures with more pixels (width x height, summed over the frames kept) are refused before
// their pixel memory is taken. The default keeps every row offset within 32 bits.
void SetImageDecodeLimit(size_t maxPixels);
size_t GetImageDecodeLimit();

// Encoders; strideBytes is the distance of rows in pixels. PNG keeps every byte (8-bit RGBA);
// JPEG drops alpha. False when the encoder fails.
bool EncodePng(const DWORD* pixels, int width, int height, int strideBytes, std::vector<BYTE>& out);
bool EncodeJpeg(const DWORD* pixels, int width, int height, int strideBytes, int quality, std::vector<BYTE>& out);
