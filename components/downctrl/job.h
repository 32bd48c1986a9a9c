// One download-and-install job: fetch the package's signed manifest, check it (signature,
// package name, version), fetch the archive (bounded by the manifest's size, resuming a partial
// one, retrying transient failures), check its digest, unpack and install. Driven by Run()
// calls that never wait; checking and installing run on a thread of their own.
//
// Settings from the environment (defaults in brackets), for slow links and for tests:
//   HALLGATE_DOWN_LOW_SPEED       a transfer slower than this many bytes per second ... [1024]
//   HALLGATE_DOWN_LOW_SPEED_TIME  ... for this many seconds is ended [30]
//   HALLGATE_DOWN_RETRY_PAUSE_MS  the first pause before a retry; each next one doubles [1000]
//   HALLGATE_DOWN_STEP_DELAY_MS   tests only: a pause after each file the install moves [0]
#pragma once
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "components/downctrl/manifest.h"
#include "components/downctrl/package.h"

namespace downctrl {

struct ProxySettings {
  int type = 0;  // 0 none (the environment's proxy variables apply), 1 HTTP, 2 SOCKS5
  std::string host, user, password;
  long port = 0;
};

// Reads the 112-byte block; err (GBK) says why it is refused.
bool ParseProxyBlock(const unsigned char* block, ProxySettings& out, std::string& err);

// Transient failures are tried again this many times, after pauses of 1, 2, 4 … times the
// first pause.
constexpr int kMaxRetries = 3;

class Job {
public:
  Job();
  ~Job();
  // 0 when accepted; otherwise Status() says why.
  int SetParams(uint32_t serverAddr, int32_t port, const char* package, const char* dest,
                const char* finalText, const unsigned char* proxyBlock);
  int Run(int32_t* done, int32_t* total);
  // Waits at most timeoutMs until Run has something to do: data or an event on the transfer,
  // a text not yet handed out, the next speed figure, the retry's time, the checking thread's
  // progress, or Wake. True when it returned before the time was up for one of those.
  bool Wait(int timeoutMs);
  // Ends a Wait at once (any thread); a Wake before the Wait ends the next one.
  void Wake();
  // The text for GetErrorInfo; false when there is none yet.
  bool Status(std::string& text);
  // True while an install step runs (checking, unpacking, moving files in, rolling back):
  // ending the process then would leave the rest to the next start's roll-back.
  bool InstallBusy() const { return m_busy; }

private:
  enum class Stage { Idle, Manifest, Signature, Package, Waiting, Checking, Done, Failed };

  void Reset();
  bool StartTransfer(Stage what);
  void OnTransferDone(CURLcode code);
  bool ManifestAccepted();
  bool StartPackage();
  void Retry(const std::string& why);
  void StartChecking();
  void CheckAndInstall();
  void DropPartial();
  // The whole, verified archive stays for the next start (a failure of this disk, not of the
  // package); the stage goes.
  void KeepVerifiedArchive();
  // The bytes an install from a partial archive of have bytes still needs on this disk, what
  // the disk has free, and the text that compares them.
  uint64_t SpaceNeeded(int64_t have) const;
  bool FreeSpace(uint64_t& bytes) const;
  std::string SpaceText(uint64_t need, uint64_t space) const;
  // Why writing the download failed (errno error), for the player.
  std::string WriteFailureText(int error) const;
  void Fail(const std::string& text);
  void SetText(const std::string& text);
  void UpdateSpeedText();
  int Percent() const;

  static size_t OnSmallData(char* p, size_t size, size_t n, void* self);
  static size_t OnPackageData(char* p, size_t size, size_t n, void* self);
  static size_t OnHeader(char* p, size_t size, size_t n, void* self);

  std::mutex m_lock;  // the stage and the text, shared with the checking thread
  std::condition_variable m_changed;  // a text or the stage changed, or Wake
  bool m_woken = false;
  Stage m_stage = Stage::Idle;
  std::string m_text;
  // Texts set while the current one was not yet handed out wait for their turn, so that every
  // stage is shown at least once ("正在校验…" would else flash by unseen). The final text of a
  // finished job waits behind them too, and Run reports 100 only once it is the current text.
  std::deque<std::string> m_pending;
  bool m_textRead = true;
  std::atomic<bool> m_busy{false};

  std::string m_baseUrl, m_package, m_packageUtf8, m_finalText;
  ProxySettings m_proxy;
  unsigned char m_publicKey[32] = {};
  InstallFolders m_folders;
  bool m_journalWaits = false;  // an interrupted install of the previous component awaits its package
  int m_workFd = -1, m_lockFd = -1;
  long m_lowSpeed = 1024, m_lowSpeedTime = 30, m_retryPauseMs = 1000, m_stepDelayMs = 0;

  CURLM* m_multi = nullptr;
  CURL* m_easy = nullptr;
  curl_slist* m_headers = nullptr;
  Stage m_fetching = Stage::Idle, m_retryStage = Stage::Idle;
  std::string m_small, m_manifestText;
  Manifest m_manifest;
  int m_retries = 0;
  std::chrono::steady_clock::time_point m_retryAt;
  std::string m_refusal;  // why a transfer was cut short on our side
  bool m_refusalDrops = false;
  int m_fd = -1;          // the partial archive, kept open from download to unpacking
  int64_t m_resumeFrom = 0, m_done = 0, m_total = 0;
  bool m_firstData = true;
  long m_http = 0;
  std::string m_lastModified, m_range;
  std::chrono::steady_clock::time_point m_speedTime;
  int64_t m_speedBytes = 0;

  std::thread m_checker;
};

}  // namespace downctrl
