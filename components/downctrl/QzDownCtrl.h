/* The interface of the download component QzDownCtrl: four C exports bound by name, and the
   layout of the 112-byte proxy block the updater hands over. Plain C so that any loader can
   use it. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  QZ_PROXY_BLOCK_SIZE = 112,
  QZ_PARAM_TEXT_MAX = 259, /* characters of each text parameter, without the terminator */
  QZ_PROXY_OFF_TYPE = 4,
  QZ_PROXY_OFF_PORT = 8,
  QZ_PROXY_OFF_HOST = 16, QZ_PROXY_HOST_SIZE = 31,
  QZ_PROXY_OFF_USER = 47, QZ_PROXY_USER_SIZE = 31,
  QZ_PROXY_OFF_PASSWORD = 78, QZ_PROXY_PASSWORD_SIZE = 34,
};
enum { QZ_PROXY_NONE = 0, QZ_PROXY_HTTP = 1, QZ_PROXY_SOCKS5 = 2 };

/* Never called by the updater; it only has to be there. Returns a + b. */
typedef int32_t (*QzTestAddFn)(int32_t a, int32_t b);
/* 0 when the parameters are accepted; otherwise GetErrorInfo says why. Texts are GBK. */
typedef int32_t (*QzSetDownParamsFn)(uint32_t serverAddr, int32_t port, const char* package,
                                     const char* destFolder, const char* completion,
                                     const char* finalText, const unsigned char* proxyBlock);
/* Advances the work without blocking: the percentage done, negative on failure, 100 when the
   package is installed. done and total are bytes of the package. */
typedef int32_t (*QzRunFn)(int32_t* done, int32_t* total);
/* The current status or error text (GBK), or null before any parameters were given. The
   text stays valid until the next call. */
typedef const char* (*QzGetErrorInfoFn)(void);
/* Optional (looked up by name; a component without it is never busy): 1 while an install step
   runs that must not be cut off (checking, unpacking, moving files in, rolling back), else 0.
   A closing updater waits while it says 1. */
typedef int32_t (*QzInstallBusyFn)(void);
/* Optional, the two together (looked up by name; without them the caller polls Run on a short
   period): WaitWork blocks at most timeoutMs until Run has something to do (data or an event on
   the transfer, a status text not yet read, a timer of the component); 1 when it returned early
   for one of those, else 0. WakeWork, from any thread, ends a WaitWork at once (or the next one,
   when none runs). */
typedef int32_t (*QzWaitWorkFn)(int32_t timeoutMs);
typedef void (*QzWakeWorkFn)(void);

#ifdef __cplusplus
}
#endif
