// Picture files opened into memory: the decoded bitmap that surfaces copy from, GIF frame
// access, and the descrambling of packed pictures.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>
#include "platform/image_codec.h"
#include "platform/types.h"

class ImageBitmap {
public:
  explicit ImageBitmap(DecodedImage&& image) : m_image(std::move(image)) {}

  int GetWidth() const { return m_image.width; }
  int GetHeight() const { return m_image.height; }
  UINT GetFrameCount() const { return UINT(m_image.frames.size()); }
  // Delay of each frame in hundredths of a second, in frame order (the frame-delay property).
  std::vector<UINT> GetFrameDelays() const;
  // Selects frame i (0-based) for the next LockBits / Surface::FromGdipBitmap; false if out of range.
  bool SelectActiveFrame(UINT index);
  UINT GetActiveFrame() const { return m_active; }

  // The selected frame's pixels: GetHeight() rows of GetWidth() pixels, GetStride() bytes apart,
  // top-down, readable and writable while the bitmap lives.
  DWORD* LockBits() { return m_image.frames.empty() ? nullptr : m_image.frames[m_active].pixels.data(); }
  const DWORD* LockBits() const { return m_image.frames.empty() ? nullptr : m_image.frames[m_active].pixels.data(); }
  int GetStride() const { return m_image.width * 4; }

private:
  DecodedImage m_image;
  UINT m_active = 0;
};

// Opens a picture file (Windows-form GBK path) with its first frame; none when it cannot be
// read, is not a picture or is 0 pixels wide.
std::unique_ptr<ImageBitmap> OpenImageFile(const char* path);
// Opens a picture with all its frames (GIF animations, for "FromGif"); none on failure.
std::unique_ptr<ImageBitmap> OpenImageFrames(const char* path);
// The same from memory (tests and the fuzzer).
std::unique_ptr<ImageBitmap> OpenImageMemory(const void* data, size_t size, bool allFrames);

// Undoes the packing tool's scrambling of the selected frame in place.
void Descramble(ImageBitmap* bitmap);
