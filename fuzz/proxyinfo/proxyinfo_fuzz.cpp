// The proxy block as the download component reads it: 112 bytes of any content. The texts must
// be taken only from inside their fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "components/downctrl/QzDownCtrl.h"
#include "components/downctrl/job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size != QZ_PROXY_BLOCK_SIZE) return 0;  // any other size is never handed over
  unsigned char block[QZ_PROXY_BLOCK_SIZE];
  memcpy(block, data, sizeof block);
  downctrl::ProxySettings p;
  std::string err;
  if (downctrl::ParseProxyBlock(block, p, err)) {
    if (p.host.size() >= QZ_PROXY_HOST_SIZE || p.user.size() >= QZ_PROXY_USER_SIZE ||
        p.password.size() >= QZ_PROXY_PASSWORD_SIZE)
      __builtin_trap();
    if (p.type != 0 && (p.port < 1 || p.port > 65535 || p.host.empty())) __builtin_trap();
  } else if (err.empty()) {
    __builtin_trap();
  }
  return 0;
}
