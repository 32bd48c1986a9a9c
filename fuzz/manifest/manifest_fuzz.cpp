// The manifest of an update package: any bytes. The form is strict, so whatever is accepted is
// written back byte for byte by FormatManifest, names a package that is a plain file name and
// stays inside the size limits; whatever is refused says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/downctrl/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string text(reinterpret_cast<const char*>(data), size);
  downctrl::Manifest m;
  std::string err;
  if (!downctrl::ParseManifest(text, m, err)) {
    if (err.empty()) abort();
    return 0;
  }
  if (!err.empty() || downctrl::FormatManifest(m) != text) abort();
  if (m.package.empty() || m.package[0] == '.' || m.package.find('/') != std::string::npos ||
      m.package.find('\\') != std::string::npos || m.package.find('\n') != std::string::npos)
    abort();
  if (m.version == 0 || m.size == 0 || m.size > downctrl::kMaxPackageBytes || m.unpacked > downctrl::kMaxUnpackedBytes)
    abort();
  return 0;
}
