#include "platform/dib.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <locale.h>
#include <new>

HBITMAP CreateDibSection(HDC, int width, int height, int* errorCode)
{
  *errorCode = 0;
  // The INT_MAX / 4 bound keeps width * 4 within the int nStride.
  if (width <= 0 || height <= 0 || width % 4 != 0 || width > INT_MAX / 4) {
    *errorCode = EINVAL;
    return nullptr;
  }
  const size_t stride = size_t(width) * 4;
  if (size_t(height) > SIZE_MAX / stride) {
    *errorCode = ENOMEM;
    return nullptr;
  }
  auto* dib = new (std::nothrow) DibSection{};
  void* bits = dib ? ::operator new(stride * size_t(height), std::align_val_t(64), std::nothrow) : nullptr;
  // Also reached when the header allocation failed; deleting a null header does nothing.
  if (!bits) {
    delete dib;
    *errorCode = ENOMEM;
    return nullptr;
  }
  std::memset(bits, 0, stride * size_t(height));
  dib->pBits = static_cast<BYTE*>(bits);
  dib->nWidth = width;
  dib->nHeight = height;
  dib->nStride = int(stride);
  return dib;
}

void DeleteDibSection(HBITMAP bitmap)
{
  if (!bitmap)
    return;
  ::operator delete(bitmap->pBits, std::align_val_t(64));
  // The header goes last, since pBits is read from it.
  delete bitmap;
}

std::string SystemErrorText(int code)
{
  // The C library's English text, whatever language the user's messages are in: the texts go
  // into the log and the programs' own messages, which are GBK.
  static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(0));
  if (english) {
    const char* text = strerror_l(code, english);
    return text ? text : "";
  }
  char buf[256];
  // GNU strerror_r returns the text (possibly a static one), not an int.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? text : "";
}
