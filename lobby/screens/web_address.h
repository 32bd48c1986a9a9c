// The addresses the lobby opens itself (the web page beside the dialogs, the site's pages in
// the default browser): http and https only.
#pragma once
#include <cstring>
#include <strings.h>

namespace lobby {

// True for an address that starts with "http://" or "https://" (any letter case) and names
// something after it.
inline bool IsWebAddress(const char* address)
{
  if (!address)
    return false;
  size_t n = strncasecmp(address, "http://", 7) == 0 ? 7 : strncasecmp(address, "https://", 8) == 0 ? 8 : 0;
  return n != 0 && address[n] != 0;
}

}  // namespace lobby
