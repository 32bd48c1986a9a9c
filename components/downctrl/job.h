// One download-and-install job: fetch the signature and the package over HTTP (resuming a
// partial package), check the signature, unpack and install. Driven by Run() calls that never
// wait; checking and installing run on a thread of their own.
#pragma once
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "components/downctrl/package.h"

namespace downctrl {

struct ProxySettings {
  int type = 0;  // 0 none (the environment's proxy variables apply), 1 HTTP, 2 SOCKS5
  std::string host, user, password;
  long port = 0;
};

// Reads the 112-byte block; err (GBK) says why it is refused.
bool ParseProxyBlock(const unsigned char* block, ProxySettings& out, std::string& err);

class Job {
public:
  Job();
  ~Job();
  // 0 when accepted; otherwise Status() says why.
  int SetParams(uint32_t serverAddr, int32_t port, const char* package, const char* dest,
                const char* finalText, const unsigned char* proxyBlock);
  int Run(int32_t* done, int32_t* total);
  // The text for GetErrorInfo; false when there is none yet.
  bool Status(std::string& text);

private:
  enum class Stage { Idle, Signature, Package, Checking, Done, Failed };

  void Reset();
  bool StartTransfer(bool package);
  void OnTransferDone(CURLcode code);
  void StartChecking();
  void CheckAndInstall();
  void Fail(const std::string& text);
  void SetText(const std::string& text);
  void UpdateSpeedText();
  int Percent() const;

  static size_t OnSigData(char* p, size_t size, size_t n, void* self);
  static size_t OnPackageData(char* p, size_t size, size_t n, void* self);
  static size_t OnHeader(char* p, size_t size, size_t n, void* self);

  std::mutex m_lock;  // the stage and the text, shared with the checking thread
  Stage m_stage = Stage::Idle;
  std::string m_text;
  // Texts set while the current one was not yet handed out wait for their turn, so that every
  // stage is shown at least once ("正在校验…" would else flash by unseen). The final text of a
  // finished job waits behind them too, and Run reports 100 only once it is the current text.
  std::deque<std::string> m_pending;
  bool m_textRead = true;

  std::string m_baseUrl, m_package, m_finalText;
  ProxySettings m_proxy;
  unsigned char m_publicKey[32] = {};
  InstallFolders m_folders;
  std::string m_partPath, m_validatorPath;
  int m_lockFd = -1;

  CURLM* m_multi = nullptr;
  CURL* m_easy = nullptr;
  curl_slist* m_headers = nullptr;
  std::string m_sig;
  int m_fd = -1;
  int64_t m_resumeFrom = 0, m_done = 0, m_total = 0;
  bool m_firstData = true, m_retriedRange = false;
  std::string m_lastModified, m_range;
  std::chrono::steady_clock::time_point m_speedTime;
  int64_t m_speedBytes = 0;

  std::thread m_checker;
};

}  // namespace downctrl
