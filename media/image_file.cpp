/*
 * Wraps the image decoder so that callers get an owned ImageBitmap or null. Files go through Open,
 * which logs the decoder's error, while pictures from memory fail without a log line.
 */
#include "media/image_file.h"

#include <string>
#include "base/log.h"
#include "media/scramble.h"

namespace {

std::unique_ptr<ImageBitmap> Open(const char* path, ImageFrames which)
{
  DecodedImage image;
  std::string error;
  if (!path || !DecodeImageFile(path, image, which, error)) {
    LogPrint(0, "Can't decode picture %s: %s", path ? path : "(null)", error.c_str());
    return nullptr;
  }
  return std::make_unique<ImageBitmap>(std::move(image));
}

}  // namespace

std::vector<UINT> ImageBitmap::GetFrameDelays() const
{
  std::vector<UINT> delays;
  delays.reserve(m_image.frames.size());
  for (const DecodedFrame& f : m_image.frames)
    delays.push_back(f.delay);
  return delays;
}

bool ImageBitmap::SelectActiveFrame(UINT index)
{
  // A refused index leaves the earlier selection in place. LockBits uses m_active unchecked, so
  // this test is what keeps it within the frames.
  if (index >= m_image.frames.size())
    return false;
  m_active = index;
  return true;
}

std::unique_ptr<ImageBitmap> OpenImageFile(const char* path)
{
  auto bitmap = Open(path, ImageFrames::First);
  if (bitmap && bitmap->GetWidth() == 0)
    return nullptr;
  return bitmap;
}

std::unique_ptr<ImageBitmap> OpenImageFrames(const char* path)
{
  return Open(path, ImageFrames::All);
}

std::unique_ptr<ImageBitmap> OpenImageMemory(const void* data, size_t size, bool allFrames)
{
  DecodedImage image;
  std::string error;
  if (!DecodeImage(data, size, image, allFrames ? ImageFrames::All : ImageFrames::First, error))
    return nullptr;
  if (image.width == 0)
    return nullptr;
  return std::make_unique<ImageBitmap>(std::move(image));
}

void Descramble(ImageBitmap* bitmap)
{
  // A null bitmap or one without frames is skipped. The work is done in place, on the frame chosen
  // by SelectActiveFrame.
  if (bitmap && bitmap->LockBits())
    DescrambleImageBytes(bitmap->LockBits(), bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetStride());
}
