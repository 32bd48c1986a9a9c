// The four C exports of libQzDownCtrl.so.
#include <string>

#include "components/downctrl/QzDownCtrl.h"
#include "components/downctrl/job.h"

namespace {

// One job per process, never torn down: the process may end at any moment (an interrupted
// install is rolled back on the next start).
downctrl::Job& TheJob()
{
  static downctrl::Job* job = new downctrl::Job;
  return *job;
}

std::string g_reported;  // the text handed out by GetErrorInfo, valid until its next call

}  // namespace

#define QZ_EXPORT extern "C" __attribute__((visibility("default")))

QZ_EXPORT int32_t TestAdd(int32_t a, int32_t b) { return a + b; }

QZ_EXPORT int32_t SetDownParams(uint32_t serverAddr, int32_t port, const char* package, const char* destFolder,
                                const char* completion, const char* finalText, const unsigned char* proxyBlock)
{
  (void)completion;  // the updater starts it; nothing to do here
  return TheJob().SetParams(serverAddr, port, package, destFolder, finalText, proxyBlock);
}

QZ_EXPORT int32_t Run(int32_t* done, int32_t* total) { return TheJob().Run(done, total); }

QZ_EXPORT int32_t InstallBusy(void) { return TheJob().InstallBusy() ? 1 : 0; }

QZ_EXPORT int32_t WaitWork(int32_t timeoutMs) { return TheJob().Wait(timeoutMs) ? 1 : 0; }

QZ_EXPORT void WakeWork(void) { TheJob().Wake(); }

QZ_EXPORT const char* GetErrorInfo(void)
{
  if (!TheJob().Status(g_reported)) return nullptr;
  return g_reported.c_str();
}
