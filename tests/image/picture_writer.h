// Small picture files made in the tests with the codec libraries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PngSpec {
  int width = 0, height = 0;
  int colorType = 0;  // PNG_COLOR_TYPE_*
  int depth = 8;
  bool interlaced = false;
  std::vector<std::vector<uint8_t>> rows;  // packed as the file stores them
  std::vector<uint8_t> palette;            // r, g, b triples
  std::vector<uint8_t> trns;               // alpha per palette entry
};
std::string WritePng(const PngSpec& spec);

struct GifFrameSpec {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // width * height, row by row
  int disposal = 0;              // 0..3
  int delay = 0;                 // hundredths of a second
  int transparent = -1;          // colour index, or -1
  bool interlaced = false;
  std::vector<uint32_t> localColours;  // 0xRRGGBB; empty: the global table
};
// globalColours: 0xRRGGBB, padded to a power of two.
std::string WriteGif(int width, int height, const std::vector<uint32_t>& globalColours,
                     const std::vector<GifFrameSpec>& frames);
