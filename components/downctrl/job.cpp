/*
 * Downloads a signed update package over HTTP and installs it, driven by a caller that repeats Run
 * and sleeps in Wait. SetParams checks the input, locks the work folder and leaves the job idle;
 * Run then fetches the manifest, its signature and the package through one curl multi handle, and
 * OnTransferDone picks the next step after each transfer. Once the archive is complete, a thread
 * checks, unpacks and installs it. That thread and the caller share the stage and the status texts
 * under m_lock. A partial archive stays in the work folder, so a later start can resume it.
 */
#include "components/downctrl/job.h"

#include <fcntl.h>
#include <sodium.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "build_settings.h"
#include "components/downctrl/QzDownCtrl.h"
#include "components/downctrl/paths.h"
#include "components/downctrl/text.h"
#include "platform/gbk.h"
#include "platform/path.h"

namespace downctrl {
namespace {

// Paths and the manifest's package name are held in UTF-8 while status texts are GBK, so they pass
// through here before they enter a text. m_package is already the caller's GBK and goes in
// unchanged.
std::string G(const std::string& utf8) { return Utf8ToGbk(utf8); }

// A NUL-terminated text inside a fixed field; false when the field has no terminator.
bool FieldText(const unsigned char* block, int offset, int size, std::string& out)
{
  // strnlen stops at the field's end, so a field without a terminator never makes the read run
  // into the next one. A 31-byte field therefore holds at most 30 characters.
  const char* p = reinterpret_cast<const char*>(block + offset);
  size_t len = strnlen(p, size_t(size));
  if (len >= size_t(size)) return false;
  out.assign(p, len);
  return true;
}

// Puts the value together byte by byte, so neither alignment nor the host's byte order matters: 90
// 1F 00 00 gives 0x1F90, which is 8080.
int32_t ReadLe32(const unsigned char* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// Works on single bytes, so a multi-byte UTF-8 character becomes several escapes; "a b" becomes
// "a%20b". The unsigned char keeps bytes above 0x7F valid for isalnum and keeps the index c >> 4
// within 0 to 15.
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

// The C interface reports 32-bit byte counts, so a larger value sticks at the maximum instead of
// wrapping: 3000000000 is reported as 2147483647, and a negative value as 0.
int32_t Clamp32(int64_t v) { return int32_t(std::min<int64_t>(std::max<int64_t>(v, 0), INT32_MAX)); }

// Looks at no more than 260 bytes, however long the text is: 259 characters pass, 260 fail. Null
// is refused, but an empty text passes, and callers that need content test for it themselves.
bool ValidParam(const char* s) { return s && strnlen(s, QZ_PARAM_TEXT_MAX + 1) <= QZ_PARAM_TEXT_MAX; }

// Units step by 1024, and anything below a megabyte is shown in KB: 512 gives 0.5KB, 1572864 gives
// 1.5MB.
std::string SizeText(double bytes)
{
  if (bytes >= 1024.0 * 1024.0 * 1024.0) return Format("%.1fGB", bytes / (1024.0 * 1024.0 * 1024.0));
  if (bytes >= 1024.0 * 1024.0) return Format("%.1fMB", bytes / (1024.0 * 1024.0));
  return Format("%.1fKB", bytes / 1024.0);
}

long Setting(const char* name, long fallback, long lo, long hi)
{
  const char* v = getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long n = strtol(v, &end, 10);
  // A value must be a whole number within lo and hi. Anything else, such as "30s" or a number out
  // of range, yields the fallback and is not clamped to the nearest limit.
  return (*end || n < lo || n > hi) ? fallback : n;
}

// The manifest's digest as the partial file's date file names it: 64 lower-case hex digits.
std::string DigestHex(const unsigned char digest[32])
{
  // 32 bytes make 64 digits, and the last place takes the terminator that sodium_bin2hex writes.
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, 32);
  return hex;
}

// What the user reads for a transfer that failed in the network (never the library's English).
std::string NetworkText(CURLcode code)
{
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "无法解析服务器地址";
    case CURLE_COULDNT_CONNECT: return "无法连接下载服务器（连接被拒绝或网络不通）";
    case CURLE_OPERATION_TIMEDOUT: return "连接下载服务器超时";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return "与下载服务器的连接中断";
    case CURLE_WRITE_ERROR: return "无法写入下载文件";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return "下载服务器的回答无法识别";
    default: return Format("网络错误（代码%d）", int(code));
  }
}

// Tells which failures OnTransferDone hands to Retry. A name that cannot be resolved or a failed
// local write is not among them and ends the job at once.
bool Transient(CURLcode code)
{
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return true;
    default: return false;
  }
}

}  // namespace

// Returns true with type QZ_PROXY_NONE when the block is null or names no proxy; the other fields
// are then not read, so their content does not matter. On false, err holds the reason and out may
// be partly filled.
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
  // curl parses the host text as a proxy URL, where '/' and '@' separate parts, so these are
  // refused along with blanks, control characters and bytes outside ASCII.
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
  // Must come first: the thread uses the descriptors, the manifest and m_lock, all reset below. A
  // SetParams or a destructor that arrives during an install therefore blocks here until the
  // install has ended.
  if (m_checker.joinable()) m_checker.join();
  // curl wants an easy handle taken out of its multi handle before either is cleaned up, and the
  // header list has to outlast the transfer that refers to it. That fixes the order of these
  // steps.
  if (m_easy) {
    if (m_multi) curl_multi_remove_handle(m_multi, m_easy);
    curl_easy_cleanup(m_easy);
    m_easy = nullptr;
  }
  if (m_multi) curl_multi_cleanup(m_multi);
  m_multi = nullptr;
  if (m_headers) curl_slist_free_all(m_headers);
  m_headers = nullptr;
  // Closing m_lockFd also gives up the flock, so the same process can take it again in the next
  // SetParams.
  for (int* fd : {&m_fd, &m_lockFd, &m_workFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  m_small.clear();
  m_manifestText.clear();
  m_manifest = Manifest();
  m_retries = 0;
  m_journalWaits = false;
  m_refusal.clear();
  m_done = m_total = m_resumeFrom = 0;
  std::lock_guard<std::mutex> g(m_lock);
  m_stage = Stage::Idle;
  m_text.clear();
  m_pending.clear();
  m_textRead = true;
}

// Returns 0 when the job is ready for Run, or -1 after Fail has stored the reason for Status. The
// cheap checks come before anything is created on disk, and an earlier install is rolled back only
// under the lock.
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
  // The name becomes part of a URL and of file names in the work folder, so separators, control
  // characters and a leading dot are refused. The test runs on the UTF-8 form because the second
  // byte of a GBK character can equal a backslash, which would refuse good names.
  bool pkgOk = GbkToUtf8(package, pkg) && !pkg.empty() && pkg[0] != '.';
  for (unsigned char c : pkg)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') pkgOk = false;
  if (!pkgOk) return refuse(Format("更新包名称无效：%s", package));
  if (serverAddr == 0) return refuse("下载服务器地址无效。");
  if (port < 1 || port > 65535) return refuse(Format("下载服务器端口无效：%d", port));
  std::string err;
  if (!ParseProxyBlock(proxyBlock, m_proxy, err)) return refuse(err);

  // The destination as it really is, so that a link to it shares its work folder and lock.
  std::string native;
  // A relative destination is joined to the current folder, so that "game" started in /opt becomes
  // /opt/game before links are resolved.
  char cwd[PATH_MAX];
  if (*dest && NativePath(dest, native) && native[0] != '/' && getcwd(cwd, sizeof cwd))
    native = std::string(cwd) + "/" + native;
  if (!*dest || native.empty() || !RealDestination(native, m_folders.dest) ||
      !WorkFolderFor(m_folders.dest, m_folders.work))
    return refuse(Format("目标文件夹无效：%s", ShownPath(dest).c_str()));
  // For a work folder directly under the root, rfind gives 0 and the parent comes out empty; it
  // then stands for "/".
  std::string parent = m_folders.work.substr(0, m_folders.work.rfind('/'));
  if (!MakeDirs(parent.empty() ? "/" : parent))
    return refuse(Format("无法创建文件夹%s", G(parent).c_str()));
  if (!OpenWorkFolder(m_folders.work, m_workFd, err)) return refuse(err);
  // LOCK_NB makes a second updater on the same folder fail at once instead of hanging in the
  // caller's thread. The kernel drops the lock when the process ends, so a crash leaves no stale
  // one behind.
  m_lockFd = OpenNoFollow(m_workFd, "lock", O_RDWR | O_CREAT, 0600);
  if (m_lockFd < 0 || flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
    return refuse(Format("另一个下载程序正在更新%s，请稍后再试。", ShownPath(dest).c_str()));
  // An install the previous component was interrupted in is rolled back once the verified
  // package can tell which of its new files it wrote.
  m_journalWaits = JournalNeedsPackage(m_folders);
  // Runs only with the lock held; otherwise it could undo an install that another process is still
  // carrying out.
  if (!m_journalWaits && !RecoverInterrupted(m_folders, err)) return refuse(err);

  m_package = package;
  m_packageUtf8 = pkg;
  m_finalText = finalText;
  m_lowSpeed = Setting("HALLGATE_DOWN_LOW_SPEED", 1024, 1, LONG_MAX);
  m_lowSpeedTime = Setting("HALLGATE_DOWN_LOW_SPEED_TIME", 30, 1, 3600);
  m_retryPauseMs = Setting("HALLGATE_DOWN_RETRY_PAUSE_MS", 1000, 0, 600000);
  m_stepDelayMs = Setting("HALLGATE_DOWN_STEP_DELAY_MS", 0, 0, 60000);
  // The first number of the dotted address is the lowest byte.
  uint32_t v = serverAddr;
  // The address ends without a suffix; StartTransfer appends the one for the manifest, the
  // signature or the archive.
  m_baseUrl = Format("http://%u.%u.%u.%u:%d/", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24, port) +
              PercentEncode(pkg);
  // An idle stage together with a multi handle is the sign by which Run starts the manifest and
  // Wait returns at once, so the handle is created only after all checks have passed.
  m_multi = curl_multi_init();
  if (!m_multi) return refuse("无法初始化下载库。");
  SetText("正在连接…");
  return 0;
}

// Prepares one transfer and adds it to the multi handle; the data moves only when Run calls
// curl_multi_perform. For the package, m_fd must already be open. False means that Fail has been
// called.
bool Job::StartTransfer(Stage what)
{
  // The previous handle lives until here because OnTransferDone still queries it after the
  // transfer has ended.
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
  m_fetching = what;
  m_refusal.clear();
  m_refusalDrops = false;
  m_http = 0;
  m_firstData = true;
  CURL* e = m_easy;
  const char* suffix = what == Stage::Manifest ? ".manifest" : what == Stage::Signature ? ".manifest.sig" : ".tar.gz";
  curl_easy_setopt(e, CURLOPT_URL, (m_baseUrl + suffix).c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect is refused as such
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Answers from 400 upward end as CURLE_HTTP_RETURNED_ERROR, so an error page is not taken for
  // content. Redirects are below 400 and are caught by their status in OnTransferDone.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, m_lowSpeed);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, m_lowSpeedTime);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "QzDownCtrl/2.0");
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Job::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  if (m_proxy.type != QZ_PROXY_NONE) {
    curl_easy_setopt(e, CURLOPT_PROXY, m_proxy.host.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYPORT, m_proxy.port);
    curl_easy_setopt(e, CURLOPT_PROXYTYPE, m_proxy.type == QZ_PROXY_HTTP ? long(CURLPROXY_HTTP) : long(CURLPROXY_SOCKS5));
    if (!m_proxy.user.empty()) {
      curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, m_proxy.user.c_str());
      curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, m_proxy.password.c_str());
    }
  }
  if (what != Stage::Package) {
    m_small.clear();
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Job::OnSmallData);
  } else {
    // The seek does two jobs: it measures what is already held and puts the write position at the
    // end, where OnPackageData appends.
    m_resumeFrom = lseek(m_fd, 0, SEEK_END);
    m_done = m_resumeFrom;
    m_total = int64_t(m_manifest.size);
    m_lastModified.clear();
    if (m_resumeFrom > 0) {
      // A plain range, not curl's resume: a server that answers with the whole file is fine.
      m_range = Format("%lld-", (long long)m_resumeFrom);
      curl_easy_setopt(e, CURLOPT_RANGE, m_range.c_str());
      // Only the same file continues: a changed package comes back whole.
      std::string date = m_packageUtf8 + ".tar.gz.part.lastmod";
      int fd = OpenNoFollow(m_workFd, date.c_str(), O_RDONLY);
      char buf[512] = {};
      ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf - 1) : -1;
      if (fd >= 0) close(fd);
      std::string text(buf, n > 0 ? size_t(n) : 0);
      // The date file has the manifest digest on its first line and the server's Last-Modified on
      // its second. Only the second is wanted here; when it is empty, the range is asked for
      // without a condition.
      size_t nl = text.find('\n');
      std::string lastmod = nl == std::string::npos ? "" : text.substr(nl + 1);
      lastmod = lastmod.substr(0, lastmod.find_first_of("\r\n"));
      if (!lastmod.empty()) m_headers = curl_slist_append(m_headers, ("If-Range: " + lastmod).c_str());
      if (m_headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headers);
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Job::OnPackageData);
    // The speed is measured from the resumed position, so bytes from an earlier start do not
    // inflate the first figure.
    m_speedTime = std::chrono::steady_clock::now();
    m_speedBytes = m_done;
  }
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stage = what;
    if (what == Stage::Package) {
      m_text = "正在下载…";
      m_textRead = false;
    }
  }
  curl_multi_add_handle(m_multi, e);
  return true;
}

size_t Job::OnHeader(char* p, size_t size, size_t n, void* self)
{
  Job* job = static_cast<Job*>(self);
  // curl passes header lines without a terminator, so the length decides where the line ends.
  std::string line(p, n);
  // A status line opens a new response, so a date from an earlier one is forgotten. "HTTP/1.1 206
  // Partial Content" yields 206, the number after the first blank.
  if (line.rfind("HTTP/", 0) == 0) {
    job->m_lastModified.clear();
    size_t sp = line.find(' ');
    job->m_http = sp == std::string::npos ? 0 : atol(line.c_str() + sp + 1);
  }
  if (strncasecmp(line.c_str(), "Last-Modified:", 14) == 0) {
    std::string v = line.substr(14);
    // A value of blanks only ends up empty: find_first_not_of gives npos and everything is erased,
    // and in the next line npos + 1 wraps to 0.
    v.erase(0, v.find_first_not_of(" \t"));
    v.erase(v.find_last_not_of(" \t\r\n") + 1);
    job->m_lastModified = v;
  }
  return size * n;
}

// Collects the manifest or the signature in memory. Returning 0 makes curl abort with a write
// error; OnTransferDone looks at m_refusal first and so reports the real cause.
size_t Job::OnSmallData(char* p, size_t size, size_t n, void* self)
{
  Job* job = static_cast<Job*>(self);
  if (job->m_http != 200) return 0;  // a redirect's or another answer's body is nothing of ours
  // The limit is applied before each append, so an oversized answer cannot fill memory before its
  // signature has been checked.
  size_t cap = job->m_fetching == Stage::Signature ? kSignatureSize : kManifestMaxBytes;
  if (job->m_small.size() + n > cap) {
    job->m_refusal = job->m_fetching == Stage::Signature ? "更新包清单的签名文件过大，已拒绝。"
                                                        : "更新包清单过大，已拒绝。";
    return 0;
  }
  job->m_small.append(p, n);
  return size * n;
}

size_t Job::OnPackageData(char* p, size_t size, size_t n, void* self)
{
  Job* job = static_cast<Job*>(self);
  const int64_t expected = int64_t(job->m_manifest.size);
  if (job->m_firstData) {
    job->m_firstData = false;
    if (job->m_http != 200 && job->m_http != 206) return 0;  // told in OnTransferDone
    // A 200 to a range request carries the file from its first byte. Both calls are needed:
    // without the seek, writing would go on at the old position and leave a hole of zeros in
    // front.
    if (job->m_http == 200 && job->m_resumeFrom > 0) {
      // The server sends the whole file: start it again.
      if (ftruncate(job->m_fd, 0) != 0 || lseek(job->m_fd, 0, SEEK_SET) != 0) return 0;
      job->m_resumeFrom = job->m_done = 0;
    }
    // The length stays -1 when the server announces none; the byte count below is then the only
    // limit. Otherwise it must match the missing part: with 1000 bytes in the manifest and 400
    // held, a 206 has to announce 600.
    curl_off_t len = -1;
    curl_easy_getinfo(job->m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    // What is held never exceeds the manifest's size, so the rest is compared without a sum
    // that a huge announced length would overflow.
    if (len >= 0 && int64_t(len) != expected - job->m_resumeFrom) {
      job->m_refusal =
          job->m_resumeFrom == 0
              ? Format("服务器报告的更新包大小（%lld字节）与清单（%lld字节）不符，已停止下载。", (long long)len,
                       (long long)expected)
              : Format("服务器报告的其余部分大小（%lld字节）与清单（还差%lld字节）不符，已停止下载。", (long long)len,
                       (long long)(expected - job->m_resumeFrom));
      job->m_refusalDrops = true;
      return 0;
    }
    // Written with the first data, so that even a download cut off early can be recognised:
    // StartPackage compares the digest line, and StartTransfer sends the date line as If-Range.
    std::string date = job->m_packageUtf8 + ".tar.gz.part.lastmod";
    int fd = OpenNoFollow(job->m_workFd, date.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      std::string text = DigestHex(job->m_manifest.sha256) + "\n" + job->m_lastModified + "\n";
      ssize_t w = write(fd, text.data(), text.size());
      (void)w;
      close(fd);
    }
  }
  // Never a byte past what the manifest announces.
  if (job->m_done + int64_t(n) > expected) {
    job->m_refusal = Format("服务器发送的数据超过清单所写的大小（%lld字节），已停止下载。", (long long)expected);
    job->m_refusalDrops = true;
    return 0;
  }
  // write may take only part of the data, so the loop goes on with the remainder.
  size_t left = n;
  while (left > 0) {
    ssize_t w = write(job->m_fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // What is held stays for the next start; the player learns why this one stopped.
      job->m_refusal = job->WriteFailureText(w == 0 ? ENOSPC : errno);
      return 0;
    }
    p += w;
    left -= size_t(w);
  }
  // Counted only after the whole piece is written. If a write fails midway, the file may hold more
  // than m_done says, which does no harm because the next start measures the file itself.
  job->m_done += int64_t(n);
  return size * n;
}

// With a 100 MB archive of which 40 MB are held and 300 MB unpacked, this gives 60 + 300 + 1 = 361
// MB; the last one is a fixed margin of 1 MiB. A complete archive adds nothing for the download.
uint64_t Job::SpaceNeeded(int64_t have) const
{
  // Room for what is still to come and for the unpacked copy beside it.
  uint64_t rest = have >= 0 && uint64_t(have) < m_manifest.size ? m_manifest.size - uint64_t(have) : 0;
  return rest + m_manifest.unpacked + (uint64_t(1) << 20);
}

bool Job::FreeSpace(uint64_t& bytes) const
{
  struct statvfs vfs;
  if (fstatvfs(m_workFd, &vfs) != 0) return false;
  // f_bavail counts the blocks an ordinary user may take, in units of f_frsize. When the call
  // fails, callers skip their space check and do not treat the disk as full.
  bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

std::string Job::SpaceText(uint64_t need, uint64_t space) const
{
  return Format("更新需要%s，%s只有%s可用", SizeText(double(need)).c_str(), G(m_folders.work).c_str(),
                SizeText(double(space)).c_str());
}

std::string Job::WriteFailureText(int error) const
{
  std::string kept = m_done > 0 ? Format("已下载%lld字节，", (long long)m_done) : std::string();
  uint64_t space = 0;
  if ((error == ENOSPC || error == EDQUOT) && FreeSpace(space))
    return "无法写入下载文件，磁盘空间不足：" + SpaceText(SpaceNeeded(m_done), space) + "。" + kept +
           "腾出磁盘空间后再次启动将继续下载。";
  return Format("无法写入下载文件%s：%s。%s再次启动将继续下载。",
                G(m_folders.work + "/" + m_packageUtf8 + ".tar.gz.part").c_str(), ErrnoText(error).c_str(), kept.c_str());
}

// Leaves the archive and its date file in place, so the next start finds the digest and full size
// matching and goes straight to checking. Removing the stage folder gives back the space of a
// half-finished unpacking.
void Job::KeepVerifiedArchive()
{
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  RemoveTree(m_folders.Stage());
}

void Job::DropPartial()
{
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  unlinkat(m_workFd, (m_packageUtf8 + ".tar.gz.part").c_str(), 0);
  unlinkat(m_workFd, (m_packageUtf8 + ".tar.gz.part.lastmod").c_str(), 0);
}

void Job::Retry(const std::string& why)
{
  if (m_retries >= kMaxRetries) {
    if (m_fetching == Stage::Package && m_done > 0)
      Fail(Format("%s，已重试%d次。已下载%lld字节，再次启动将继续下载。", why.c_str(), kMaxRetries, (long long)m_done));
    else
      Fail(Format("%s，已重试%d次，请检查网络后再试。", why.c_str(), kMaxRetries));
    return;
  }
  // The pause doubles with each retry in a row: 1000 ms, then 2000, then 4000. The text rounds up
  // to whole seconds, so 1500 ms is shown as 2.
  long pause = m_retryPauseMs << m_retries;
  ++m_retries;
  m_retryStage = m_fetching;
  m_retryAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause);
  std::lock_guard<std::mutex> g(m_lock);
  m_stage = Stage::Waiting;
  m_text = Format("%s，%ld秒后重试（第%d次，共%d次）…", why.c_str(), (pause + 999) / 1000, m_retries, kMaxRetries);
  m_textRead = false;
}

// Decides what follows a finished transfer: the next stage, a retry or a failure. The order of the
// tests matters, since a callback's abort, a redirect and a bad status can each arrive with a curl
// code that would read as something else further down.
void Job::OnTransferDone(CURLcode code)
{
  long http = m_http;
  curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &http);
  const char* what = m_fetching == Stage::Manifest ? "清单" : m_fetching == Stage::Signature ? "清单签名" : "";

  if (!m_refusal.empty()) {
    if (m_refusalDrops) DropPartial();
    Fail(m_refusal);
    return;
  }
  if (http >= 300 && http < 400) {
    Fail(Format("下载服务器要求转到另一个地址（HTTP %ld重定向），已拒绝：更新包只从指定的服务器下载。", http));
    return;
  }
  // Emptying the file makes the retry ask without a range. If it cannot be emptied, the case falls
  // through to the general refusal below.
  if (code == CURLE_HTTP_RETURNED_ERROR && http == 416 && m_fetching == Stage::Package) {
    // What we hold is not a prefix of the file on the server: fetch it whole.
    if (ftruncate(m_fd, 0) == 0) {
      Retry("服务器上的更新包已更换");
      return;
    }
  }
  if (code == CURLE_HTTP_RETURNED_ERROR && http >= 500) {
    Retry(Format("下载服务器出错（HTTP %ld）", http));
    return;
  }
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    if (http == 404)
      Fail(Format("服务器上找不到更新包%s的%s（HTTP 404）。", m_package.c_str(), *what ? what : "文件"));
    else
      Fail(Format("下载服务器拒绝了请求（HTTP %ld）。", http));
    return;
  }
  // A status above 0 means that an answer had begun. A timeout before any answer goes on to the
  // transient errors and is tried again.
  if (code == CURLE_OPERATION_TIMEDOUT && http > 0) {
    // The server answers but too slowly: trying again would not help.
    Fail(Format("下载速度过慢（低于每秒%ld字节已达%ld秒），已停止。%s", m_lowSpeed, m_lowSpeedTime,
                m_fetching == Stage::Package && m_done > 0
                    ? Format("已下载%lld字节，再次启动将继续下载。", (long long)m_done).c_str()
                    : "请稍后再试。"));
    return;
  }
  if (code != CURLE_OK && Transient(code)) {
    Retry(NetworkText(code));
    return;
  }
  if (code != CURLE_OK) {
    Fail(NetworkText(code) + "。");
    return;
  }
  if (http != 200 && http != 206) {
    Fail(Format("下载服务器的回答无法识别（HTTP %ld）。", http));
    return;
  }
  m_retries = 0;
  if (m_fetching == Stage::Manifest) {
    // m_small is used again for the signature, so the manifest text has to be set aside first.
    m_manifestText = m_small;
    StartTransfer(Stage::Signature);
  } else if (m_fetching == Stage::Signature) {
    if (ManifestAccepted()) StartPackage();
  } else if (m_done < int64_t(m_manifest.size)) {
    Retry("下载中断");  // the body ended early: ask for the rest
  } else {
    StartChecking();
  }
}

bool Job::ManifestAccepted()
{
  // The signature is checked over the raw text before ParseManifest sees it; the short circuit
  // keeps unsigned text away from the parser.
  std::string err;
  if (!VerifyManifestSignature(m_manifestText, m_small, m_publicKey, err) ||
      !ParseManifest(m_manifestText, m_manifest, err)) {
    Fail("已拒绝更新：" + err + "。");
    return false;
  }
  // A correctly signed manifest of a different package passes the signature check, so the name has
  // to be compared as well.
  if (m_manifest.package != m_packageUtf8) {
    Fail(Format("已拒绝更新：服务器发来的是更新包%s的清单，而要下载的是%s。", G(m_manifest.package).c_str(),
                m_package.c_str()));
    return false;
  }
  uint64_t installed = 0;
  // Only a lower version is refused. The same version may be installed again, and where no
  // installed version can be read there is nothing to compare with.
  if (ReadInstalledVersion(m_folders.dest, installed) && m_manifest.version < installed) {
    Fail(Format("已拒绝更新：更新包的版本（%llu）比已安装的版本（%llu）旧。", (unsigned long long)m_manifest.version,
                (unsigned long long)installed));
    return false;
  }
  return true;
}

bool Job::StartPackage()
{
  std::string part = m_packageUtf8 + ".tar.gz.part";
  // Opened for reading too, since the same descriptor later serves the digest and the unpacking.
  m_fd = OpenNoFollow(m_workFd, part.c_str(), O_RDWR | O_CREAT, 0600);
  if (m_fd < 0) {
    Fail(Format("无法写入下载文件%s", G(m_folders.work + "/" + part).c_str()));
    return false;
  }
  // A partial file of another manifest (a changed package) starts again from nothing.
  std::string date = m_packageUtf8 + ".tar.gz.part.lastmod";
  int dfd = OpenNoFollow(m_workFd, date.c_str(), O_RDONLY);
  char buf[65] = {};
  // The 65th byte of buf stays zero and ends the text. A missing or short date file counts as a
  // different package.
  bool same = dfd >= 0 && read(dfd, buf, 64) == 64 && DigestHex(m_manifest.sha256) == buf;
  if (dfd >= 0) close(dfd);
  off_t have = lseek(m_fd, 0, SEEK_END);
  // The postponed rollback keeps waiting only if the complete archive of this same manifest is
  // still here; CheckAndInstall then verifies it and passes it on. In every other case the
  // rollback is done now, without the package.
  if (m_journalWaits && !(same && have >= 0 && uint64_t(have) == m_manifest.size)) {
    // The archive that install unpacked is gone or another: its new files cannot be told.
    m_journalWaits = false;
    std::string err;
    if (!RecoverInterrupted(m_folders, err)) {
      Fail(err);
      return false;
    }
  }
  if (!same || have < 0 || uint64_t(have) > m_manifest.size) {
    if (ftruncate(m_fd, 0) != 0) {
      Fail(Format("无法写入下载文件%s", G(m_folders.work + "/" + part).c_str()));
      return false;
    }
    have = 0;
  }
  uint64_t need = SpaceNeeded(have);
  if (uint64_t space = 0; FreeSpace(space) && space < need) {
    Fail("磁盘空间不足：" + SpaceText(need, space) + "。");
    return false;
  }
  // A range starting at the end of the file would only earn a 416, so a complete archive skips the
  // transfer. Its digest is still computed.
  if (uint64_t(have) == m_manifest.size) {
    m_done = m_total = have;
    StartChecking();
    return true;
  }
  return StartTransfer(Stage::Package);
}

void Job::StartChecking()
{
  // Set before the thread exists and cleared by the thread at its end, so there is no moment at
  // which the work has begun but the flag still says idle.
  m_busy = true;
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stage = Stage::Checking;
    m_text = "正在校验…";
    m_textRead = false;
  }
  m_total = m_done;
  m_checker = std::thread([this] {
    CheckAndInstall();
    m_busy = false;
  });
}

// Runs on m_checker and uses the descriptors and the manifest without m_lock: in the checking
// stage Run starts no transfer, and Reset joins the thread before it touches them.
void Job::CheckAndInstall()
{
  std::string err;
  unsigned char digest[32];
  uint64_t size = 0;
  // The digest is taken from the file and not from the stream, so it also covers parts that
  // earlier starts downloaded.
  if (!DigestOfFd(m_fd, digest, size, err)) {
    Fail(err + "。");
    return;
  }
  bool verified = size == m_manifest.size && memcmp(digest, m_manifest.sha256, 32) == 0;
  if (m_journalWaits) {
    m_journalWaits = false;
    VerifiedPackage package{m_fd, FormatVersionFile(m_manifest.package, m_manifest.version)};
    // The rollback is due even if the archive turns out bad; it then gets a null package and must
    // manage without the file list.
    if (!RecoverInterrupted(m_folders, err, verified ? &package : nullptr)) {
      Fail(err + "。");
      return;
    }
  }
  if (!verified) {
    DropPartial();  // a bad download is thrown away, never resumed
    Fail("更新包与清单的摘要不符，文件可能已被篡改，已丢弃。");
    return;
  }
  SetText("正在安装…");
  // Separates a failing disk, after which the archive is kept, from an archive that was refused,
  // which is dropped below.
  bool storageFault = false;
  bool ok = UnpackSafely(m_fd, m_folders.Stage(), m_manifest.unpacked, err, &storageFault);
  if (!ok && storageFault) {
    // The archive is whole and verified; this disk failed. Keep it for the next start.
    KeepVerifiedArchive();
    // With the stage gone again, what the unpacked files need against what is free.
    uint64_t need = SpaceNeeded(int64_t(m_manifest.size)), space = 0;
    if (FreeSpace(space) && space < need) err += "；" + SpaceText(need, space);
    Fail("无法解开更新包：" + err + "。已下载的更新包完好，已保留：腾出磁盘空间后再次启动，将直接安装而无需重新下载。");
    return;
  }
  if (!ok) err = "已拒绝安装：" + err + "。";
  if (ok) {
    // The version file is installed last, by the same journal as the files.
    std::string text = FormatVersionFile(m_manifest.package, m_manifest.version);
    // O_EXCL makes the open fail if the unpacked files already include one of this name, so the
    // archive cannot supply its own version file. The fsync puts the text on disk before the
    // install begins.
    int fd = open((m_folders.Stage() + "/" + kVersionFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!ok) {
      KeepVerifiedArchive();
      Fail(Format("无法写入临时文件夹%s。已下载的更新包已保留，再次启动将直接安装。", G(m_folders.Stage()).c_str()));
      return;
    }
  }
  if (ok) {
    long delay = m_stepDelayMs;
    if (!InstallStaged(m_folders, err, [delay](int) {
          if (delay > 0) usleep(useconds_t(delay) * 1000);
        })) {
      // Nothing was wrong with the verified archive: the next start installs it again.
      KeepVerifiedArchive();
      Fail("安装失败，已恢复原有文件：" + err + "。已下载的更新包已保留，再次启动将直接安装。");
      return;
    }
  }
  // Installed, or refused: this download is used up, and a refused one must not be resumed.
  DropPartial();
  if (!ok) {
    RemoveTree(m_folders.Stage());
    Fail(err);
    return;
  }
  unlinkat(m_workFd, "lock", 0);
  // rmdir removes only an empty folder, so anything still in it keeps it in place.
  rmdir(m_folders.work.c_str());
  std::lock_guard<std::mutex> g(m_lock);
  m_stage = Stage::Done;
  m_changed.notify_all();
  std::string final = m_finalText.empty() ? std::string("下载安装完成。") : m_finalText;
  // If the installing text has not been read yet, the final one queues behind it. Run then reports
  // 99 until Status has moved the final text forward, and only after that 100.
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
  m_changed.notify_all();
}

// An unread text is not overwritten: the new one waits in m_pending, and Status brings it forward.
// Fail and the speed display replace the current text directly.
void Job::SetText(const std::string& text)
{
  std::lock_guard<std::mutex> g(m_lock);
  m_changed.notify_all();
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
  // Run calls this on every pass; less than a second after the last figure nothing changes, which
  // also keeps the divisor away from zero.
  if (secs < 1.0) return;
  double speed = double(m_done - m_speedBytes) / secs;
  m_speedTime = now;
  m_speedBytes = m_done;
  std::string text = "正在下载… " + SizeText(speed) + "/s";
  if (m_total > 0 && speed > 0) {
    // With 125 MB left at 1 MB/s this is 125 seconds, shown as 2 minutes and 05 seconds.
    long long left = (long long)(double(m_total - m_done) / speed);
    text += Format("，剩余%lld分%02lld秒", left / 60, left % 60);
  }
  std::lock_guard<std::mutex> g(m_lock);
  // OnTransferDone may just have moved to checking, waiting or failed, and the speed must not
  // overwrite the text set there.
  if (m_stage == Stage::Package) {
    m_text = text;
    m_textRead = false;
  }
}

int Job::Percent() const
{
  if (m_total <= 0) return 0;
  // Stops at 99 even when every byte has arrived, because 100 tells the caller that the package is
  // installed.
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
    StartTransfer(Stage::Manifest);
    stage = Stage::Manifest;
  }
  if (stage == Stage::Waiting && std::chrono::steady_clock::now() >= m_retryAt) {
    if (m_retryStage == Stage::Package) StartTransfer(Stage::Package);
    else StartTransfer(Stage::Manifest);  // the manifest and its signature belong together
    // The old stage is good enough here: it only has to lead into the transfer block below, and
    // all three fetching stages do.
    stage = m_retryStage;
  }
  if (stage == Stage::Manifest || stage == Stage::Signature || stage == Stage::Package) {
    int running = 0;
    curl_multi_perform(m_multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        OnTransferDone(msg->data.result);
        // OnTransferDone may have started a new transfer and so removed the handle that msg
        // belongs to. msg must not be touched after that, and one transfer at a time leaves
        // nothing more to read.
        break;
      }
    }
    UpdateSpeedText();
  }
  if (done) *done = Clamp32(m_done);
  if (total) *total = Clamp32(m_total);
  // The stage is read again because the transfer handling above or the checker thread may have
  // changed it since the first look.
  std::lock_guard<std::mutex> g(m_lock);
  switch (m_stage) {
    case Stage::Failed: return -1;
    case Stage::Done: return m_pending.empty() ? 100 : 99;  // the texts before the final one first
    case Stage::Checking: return 99;
    case Stage::Idle:
    case Stage::Manifest:
    case Stage::Signature: return 0;
    default: return Percent();
  }
}

// True means that Run or Status has something to do; false means that the time simply ran out. A
// zero or negative timeout returns false without looking at the state.
bool Job::Wait(int timeoutMs)
{
  using namespace std::chrono;
  if (timeoutMs <= 0) return false;
  auto now = steady_clock::now();
  auto until = now + milliseconds(timeoutMs);
  std::unique_lock<std::mutex> g(m_lock);
  // Something to report, or Run's next call starts the transfer.
  if (m_woken || !m_textRead || !m_pending.empty() || (m_stage == Stage::Idle && m_multi)) {
    m_woken = false;
    return true;
  }
  Stage stage = m_stage;
  if (stage == Stage::Waiting) {
    if (m_retryAt <= now) return true;
    until = std::min(until, m_retryAt);
  }
  if (stage == Stage::Manifest || stage == Stage::Signature || stage == Stage::Package) {
    // The speed figure is due once a second while the package comes.
    if (stage == Stage::Package) {
      auto speedAt = m_speedTime + seconds(1);
      if (speedAt <= now) return true;
      until = std::min(until, speedAt);
    }
    // The poll must not hold the lock: Wake takes it before it calls curl_multi_wakeup and would
    // otherwise be stuck until the poll ended.
    g.unlock();
    // Waits on the transfer's sockets and its own timers; Wake interrupts it.
    int fds = 0;
    // The conversion cuts off fractions, so a remainder of 0.4 ms becomes 0; raising it to 1 keeps
    // the poll from returning at once in a busy loop.
    int ms = int(duration_cast<milliseconds>(until - now).count());
    curl_multi_poll(m_multi, nullptr, 0, std::max(ms, 1), &fds);
    g.lock();
    m_woken = false;
    return steady_clock::now() < until;
  }
  // Outside a transfer there are no sockets to watch; the checker thread signals m_changed through
  // SetText, Fail or its final step. The predicate filters out spurious wake-ups.
  bool early = m_changed.wait_until(g, until, [this] { return m_woken || !m_textRead; });
  m_woken = false;
  return early;
}

// Wait can sleep in two places, on m_changed or in curl_multi_poll, so both are signalled. m_woken
// stays set when nobody is waiting and ends the next Wait.
void Job::Wake()
{
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_woken = true;
    m_changed.notify_all();
  }
  if (m_multi) curl_multi_wakeup(m_multi);
}

bool Job::Status(std::string& text)
{
  std::lock_guard<std::mutex> g(m_lock);
  if (m_stage == Stage::Idle && m_text.empty()) return false;
  text = m_text;
  m_textRead = true;
  // The next queued text moves up and counts as unread, so Wait returns at once and each call
  // hands out one text in order.
  if (!m_pending.empty()) {
    m_text = std::move(m_pending.front());  // handed out on the next call
    m_pending.pop_front();
    m_textRead = false;
  }
  return true;
}

}  // namespace downctrl
