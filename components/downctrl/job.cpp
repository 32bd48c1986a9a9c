#include "components/downctrl/job.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "build_settings.h"
#include "components/downctrl/QzDownCtrl.h"
#include "components/downctrl/paths.h"
#include "components/downctrl/text.h"

namespace downctrl {
namespace {

constexpr size_t kSignatureSize = 64;

std::string G(const std::string& utf8) { return Utf8ToGbkLossy(utf8); }

// A NUL-terminated text inside a fixed field; false when the field has no terminator.
bool FieldText(const unsigned char* block, int offset, int size, std::string& out)
{
  const char* p = reinterpret_cast<const char*>(block + offset);
  size_t len = strnlen(p, size_t(size));
  if (len >= size_t(size)) return false;
  out.assign(p, len);
  return true;
}

int32_t ReadLe32(const unsigned char* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

std::string PercentEncode(const std::string& s)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

int32_t Clamp32(int64_t v) { return int32_t(std::min<int64_t>(std::max<int64_t>(v, 0), INT32_MAX)); }

bool ValidParam(const char* s) { return s && strnlen(s, QZ_PARAM_TEXT_MAX + 1) <= QZ_PARAM_TEXT_MAX; }

std::string SizeText(double bytes)
{
  if (bytes >= 1024.0 * 1024.0) return Format("%.1fMB", bytes / (1024.0 * 1024.0));
  return Format("%.1fKB", bytes / 1024.0);
}

}  // namespace

bool ParseProxyBlock(const unsigned char* block, ProxySettings& out, std::string& err)
{
  out = ProxySettings();
  if (!block) return true;
  out.type = ReadLe32(block + QZ_PROXY_OFF_TYPE);
  if (out.type == QZ_PROXY_NONE) return true;
  if (out.type != QZ_PROXY_HTTP && out.type != QZ_PROXY_SOCKS5) {
    err = Format("不支持的代理类型%d", out.type);
    return false;
  }
  out.port = ReadLe32(block + QZ_PROXY_OFF_PORT);
  if (!FieldText(block, QZ_PROXY_OFF_HOST, QZ_PROXY_HOST_SIZE, out.host) ||
      !FieldText(block, QZ_PROXY_OFF_USER, QZ_PROXY_USER_SIZE, out.user) ||
      !FieldText(block, QZ_PROXY_OFF_PASSWORD, QZ_PROXY_PASSWORD_SIZE, out.password)) {
    err = "代理设置文件中的文字没有结束符";
    return false;
  }
  bool hostOk = !out.host.empty();
  for (unsigned char c : out.host)
    if (c <= ' ' || c == '/' || c == '@' || c >= 0x7F) hostOk = false;
  if (!hostOk) {
    err = Format("代理服务器地址无效：%s", out.host.c_str());
    return false;
  }
  if (out.port < 1 || out.port > 65535) {
    err = Format("代理服务器端口无效：%ld", out.port);
    return false;
  }
  return true;
}

Job::Job() { curl_global_init(CURL_GLOBAL_DEFAULT); }

Job::~Job() { Reset(); }

void Job::Reset()
{
  if (m_checker.joinable()) m_checker.join();
  if (m_easy) {
    if (m_multi) curl_multi_remove_handle(m_multi, m_easy);
    curl_easy_cleanup(m_easy);
    m_easy = nullptr;
  }
  if (m_multi) curl_multi_cleanup(m_multi);
  m_multi = nullptr;
  if (m_headers) curl_slist_free_all(m_headers);
  m_headers = nullptr;
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (m_lockFd >= 0) close(m_lockFd);
  m_lockFd = -1;
  m_sig.clear();
  m_done = m_total = m_resumeFrom = 0;
  m_retriedRange = false;
  std::lock_guard<std::mutex> g(m_lock);
  m_stage = Stage::Idle;
  m_text.clear();
  m_pending.clear();
  m_textRead = true;
}

int Job::SetParams(uint32_t serverAddr, int32_t port, const char* package, const char* dest,
                   const char* finalText, const unsigned char* proxyBlock)
{
  Reset();
  auto refuse = [this](const std::string& text) {
    Fail(text);
    return -1;
  };
  if (!ParseHexKey(HALLGATE_UPDATE_PUBKEY, m_publicKey, sizeof m_publicKey))
    return refuse("没有配置更新包校验公钥，无法安全地更新。");
  if (!ValidParam(package) || !ValidParam(dest) || !ValidParam(finalText))
    return refuse("下载参数无效：文字过长或缺少。");
  std::string pkg;
  bool pkgOk = GbkToUtf8(package, pkg) && !pkg.empty() && pkg[0] != '.';
  for (unsigned char c : pkg)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') pkgOk = false;
  if (!pkgOk) return refuse(Format("更新包名称无效：%s", package));
  if (serverAddr == 0) return refuse("下载服务器地址无效。");
  if (port < 1 || port > 65535) return refuse(Format("下载服务器端口无效：%d", port));
  std::string err;
  if (!ParseProxyBlock(proxyBlock, m_proxy, err)) return refuse(err);
  if (!*dest || !NativeFromWindows(dest, m_folders.dest) || !WorkFolderFor(m_folders.dest, m_folders.work))
    return refuse(Format("目标文件夹无效：%s", dest));
  if (!MakeDirs(m_folders.work)) return refuse(Format("无法创建下载文件夹%s", G(m_folders.work).c_str()));
  m_lockFd = open((m_folders.work + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (m_lockFd < 0 || flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
    return refuse(Format("另一个下载程序正在更新%s，请稍后再试。", dest));
  if (!RecoverInterrupted(m_folders, err)) return refuse(err);

  m_package = package;
  m_finalText = finalText;
  m_partPath = m_folders.work + "/" + pkg + ".tar.gz.part";
  m_validatorPath = m_partPath + ".lastmod";
  // The first number of the dotted address is the lowest byte.
  uint32_t v = serverAddr;
  m_baseUrl = Format("http://%u.%u.%u.%u:%d/", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24, port) +
              PercentEncode(pkg) + ".tar.gz";
  m_multi = curl_multi_init();
  if (!m_multi) return refuse("无法初始化下载库。");
  SetText("正在连接…");
  return 0;
}

bool Job::StartTransfer(bool package)
{
  if (m_easy) {
    curl_multi_remove_handle(m_multi, m_easy);
    curl_easy_cleanup(m_easy);
  }
  if (m_headers) curl_slist_free_all(m_headers);
  m_headers = nullptr;
  m_easy = curl_easy_init();
  if (!m_easy) {
    Fail("无法初始化下载库。");
    return false;
  }
  CURL* e = m_easy;
  curl_easy_setopt(e, CURLOPT_URL, (package ? m_baseUrl : m_baseUrl + ".sig").c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 15L);
  // A transfer that stalls for half a minute is given up (and resumed on the next start).
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 30L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "QzDownCtrl/2.0");
  if (m_proxy.type != QZ_PROXY_NONE) {
    curl_easy_setopt(e, CURLOPT_PROXY, m_proxy.host.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYPORT, m_proxy.port);
    curl_easy_setopt(e, CURLOPT_PROXYTYPE, m_proxy.type == QZ_PROXY_HTTP ? long(CURLPROXY_HTTP) : long(CURLPROXY_SOCKS5));
    if (!m_proxy.user.empty()) {
      curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, m_proxy.user.c_str());
      curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, m_proxy.password.c_str());
    }
  }
  if (!package) {
    m_sig.clear();
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Job::OnSigData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    std::lock_guard<std::mutex> g(m_lock);
    m_stage = Stage::Signature;
  } else {
    if (m_fd >= 0) close(m_fd);
    m_fd = open(m_partPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
      Fail(Format("无法写入下载文件%s", G(m_partPath).c_str()));
      return false;
    }
    m_resumeFrom = lseek(m_fd, 0, SEEK_END);
    m_done = m_resumeFrom;
    m_total = 0;
    m_firstData = true;
    m_lastModified.clear();
    if (m_resumeFrom > 0) {
      // A plain range, not curl's resume: a server that answers with the whole file is fine.
      m_range = Format("%lld-", (long long)m_resumeFrom);
      curl_easy_setopt(e, CURLOPT_RANGE, m_range.c_str());
      // Only the same file continues: a changed package comes back whole.
      FILE* f = fopen(m_validatorPath.c_str(), "r");
      char line[256] = {};
      if (f && fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (*line) m_headers = curl_slist_append(m_headers, (std::string("If-Range: ") + line).c_str());
      }
      if (f) fclose(f);
      if (m_headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headers);
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Job::OnPackageData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Job::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    m_speedTime = std::chrono::steady_clock::now();
    m_speedBytes = m_done;
    std::lock_guard<std::mutex> g(m_lock);
    m_stage = Stage::Package;
    m_text = "正在下载…";
    m_textRead = false;
  }
  curl_multi_add_handle(m_multi, e);
  return true;
}

size_t Job::OnSigData(char* p, size_t size, size_t n, void* self)
{
  Job* job = static_cast<Job*>(self);
  if (job->m_sig.size() + n > 4096) return 0;  // no signature is that long
  job->m_sig.append(p, n);
  return size * n;
}

size_t Job::OnHeader(char* p, size_t size, size_t n, void* self)
{
  Job* job = static_cast<Job*>(self);
  std::string line(p, n);
  if (line.rfind("HTTP/", 0) == 0) job->m_lastModified.clear();
  if (strncasecmp(line.c_str(), "Last-Modified:", 14) == 0) {
    std::string v = line.substr(14);
    v.erase(0, v.find_first_not_of(" \t"));
    v.erase(v.find_last_not_of(" \t\r\n") + 1);
    job->m_lastModified = v;
  }
  return size * n;
}

size_t Job::OnPackageData(char* p, size_t size, size_t n, void* self)
{
  Job* job = static_cast<Job*>(self);
  if (job->m_firstData) {
    job->m_firstData = false;
    long http = 0;
    curl_easy_getinfo(job->m_easy, CURLINFO_RESPONSE_CODE, &http);
    if (http != 206 && job->m_resumeFrom > 0) {
      // The server sends the whole file: start it again.
      if (ftruncate(job->m_fd, 0) != 0 || lseek(job->m_fd, 0, SEEK_SET) != 0) return 0;
      job->m_resumeFrom = job->m_done = 0;
    }
    curl_off_t len = -1;
    curl_easy_getinfo(job->m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    job->m_total = len >= 0 ? job->m_resumeFrom + len : 0;
    FILE* f = fopen(job->m_validatorPath.c_str(), "w");
    if (f) {
      fprintf(f, "%s\n", job->m_lastModified.c_str());
      fclose(f);
    }
  }
  size_t left = n;
  while (left > 0) {
    ssize_t w = write(job->m_fd, p, left);
    if (w <= 0) return 0;
    p += w;
    left -= size_t(w);
  }
  job->m_done += int64_t(n);
  return size * n;
}

void Job::OnTransferDone(CURLcode code)
{
  long http = 0;
  curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &http);
  Stage stage;
  {
    std::lock_guard<std::mutex> g(m_lock);
    stage = m_stage;
  }

  if (stage == Stage::Signature) {
    if (code == CURLE_HTTP_RETURNED_ERROR)
      Fail(Format("服务器上找不到更新包%s的签名（HTTP %ld）。", m_package.c_str(), http));
    else if (code != CURLE_OK)
      Fail(Format("无法连接下载服务器：%s。", G(curl_easy_strerror(code)).c_str()));
    else if (m_sig.size() != kSignatureSize)
      Fail(Format("更新包签名文件无效（%zu字节）。", m_sig.size()));
    else
      StartTransfer(true);
    return;
  }
  if (code == CURLE_HTTP_RETURNED_ERROR && http == 416 && !m_retriedRange) {
    // What we hold is not a prefix of the file on the server: fetch it whole.
    m_retriedRange = true;
    close(m_fd);
    m_fd = -1;
    unlink(m_partPath.c_str());
    unlink(m_validatorPath.c_str());
    StartTransfer(true);
    return;
  }
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    Fail(Format("服务器上找不到更新包%s（HTTP %ld）。", m_package.c_str(), http));
  } else if (code != CURLE_OK && m_done > 0) {
    Fail(Format("下载中断（%s），已下载%lld字节，再次启动将继续下载。", G(curl_easy_strerror(code)).c_str(),
                (long long)m_done));
  } else if (code != CURLE_OK) {
    Fail(Format("无法连接下载服务器：%s。", G(curl_easy_strerror(code)).c_str()));
  } else if (m_total > 0 && m_done != m_total) {
    Fail(Format("下载中断，已下载%lld字节，再次启动将继续下载。", (long long)m_done));
  } else {
    StartChecking();
  }
}

void Job::StartChecking()
{
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stage = Stage::Checking;
    m_text = "正在校验…";
    m_textRead = false;
  }
  m_total = m_done;
  m_checker = std::thread([this] { CheckAndInstall(); });
}

void Job::CheckAndInstall()
{
  std::string err;
  bool ok = VerifyFile(m_partPath, reinterpret_cast<const unsigned char*>(m_sig.data()), m_publicKey, err);
  if (ok) {
    SetText("正在安装…");
    ok = UnpackSafely(m_partPath, m_folders.Stage(), err);
    if (!ok) err = "已拒绝安装：" + err + "。";
  }
  if (ok && !InstallStaged(m_folders, err)) {
    Fail("安装失败，已恢复原有文件：" + err + "。");
    unlink(m_partPath.c_str());
    unlink(m_validatorPath.c_str());
    return;
  }
  // Whatever the outcome, this download is used up: a bad one must not be resumed.
  unlink(m_partPath.c_str());
  unlink(m_validatorPath.c_str());
  if (!ok) {
    Fail(err);
    return;
  }
  unlink((m_folders.work + "/lock").c_str());
  rmdir(m_folders.work.c_str());
  std::lock_guard<std::mutex> g(m_lock);
  m_stage = Stage::Done;
  std::string final = m_finalText.empty() ? std::string("下载安装完成。") : m_finalText;
  if (!m_textRead && !m_text.empty()) {
    m_pending.push_back(final);
    return;
  }
  m_text = final;
  m_textRead = false;
}

void Job::Fail(const std::string& text)
{
  std::lock_guard<std::mutex> g(m_lock);
  m_stage = Stage::Failed;
  m_text = text;
  m_pending.clear();  // a failure is shown at once
  m_textRead = false;
}

void Job::SetText(const std::string& text)
{
  std::lock_guard<std::mutex> g(m_lock);
  if (!m_textRead && !m_text.empty()) {
    m_pending.push_back(text);
    return;
  }
  m_text = text;
  m_textRead = false;
}

void Job::UpdateSpeedText()
{
  auto now = std::chrono::steady_clock::now();
  double secs = std::chrono::duration<double>(now - m_speedTime).count();
  if (secs < 1.0) return;
  double speed = double(m_done - m_speedBytes) / secs;
  m_speedTime = now;
  m_speedBytes = m_done;
  std::string text = "正在下载… " + SizeText(speed) + "/s";
  if (m_total > 0 && speed > 0) {
    long long left = (long long)(double(m_total - m_done) / speed);
    text += Format("，剩余%lld分%02lld秒", left / 60, left % 60);
  }
  std::lock_guard<std::mutex> g(m_lock);
  if (m_stage == Stage::Package) {
    m_text = text;
    m_textRead = false;
  }
}

int Job::Percent() const
{
  if (m_total <= 0) return 0;
  return int(std::min<int64_t>(99, m_done * 100 / m_total));
}

int Job::Run(int32_t* done, int32_t* total)
{
  Stage stage;
  {
    std::lock_guard<std::mutex> g(m_lock);
    stage = m_stage;
  }
  if (stage == Stage::Idle && m_multi) {
    StartTransfer(false);
    stage = Stage::Signature;
  }
  if (stage == Stage::Signature || stage == Stage::Package) {
    int running = 0;
    curl_multi_perform(m_multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        OnTransferDone(msg->data.result);
        break;
      }
    }
    UpdateSpeedText();
  }
  if (done) *done = Clamp32(m_done);
  if (total) *total = Clamp32(m_total);
  std::lock_guard<std::mutex> g(m_lock);
  switch (m_stage) {
    case Stage::Failed: return -1;
    case Stage::Done: return m_pending.empty() ? 100 : 99;  // the texts before the final one first
    case Stage::Checking: return 99;
    case Stage::Idle: return 0;
    default: return Percent();
  }
}

bool Job::Status(std::string& text)
{
  std::lock_guard<std::mutex> g(m_lock);
  if (m_stage == Stage::Idle && m_text.empty()) return false;
  text = m_text;
  m_textRead = true;
  if (!m_pending.empty()) {
    m_text = std::move(m_pending.front());  // handed out on the next call
    m_pending.pop_front();
    m_textRead = false;
  }
  return true;
}

}  // namespace downctrl
