// The site file: any bytes must give success or one of the error texts, with the current site
// inside the list whenever one is selected.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lobby/shell/site_config.h"

using namespace lobby;

void LogPrint(int, const char* format, ...)
{
  char text[1025];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const char* error = SiteConfig.LoadFromBytes(reinterpret_cast<const char*>(data), size);
  const SiteItem* site = CurrentSite();
  if (!error && !site)
    abort();  // success always selects a site
  if (site && site->m_strName != SiteConfig.m_strCurSit)
    abort();
  for (const SiteItem& s : SiteConfig.m_vSites)
    if (s.m_strName.empty() || s.m_strName.size() > 1023 || s.m_strLoginBg.size() > 1023)
      abort();
  return 0;
}
