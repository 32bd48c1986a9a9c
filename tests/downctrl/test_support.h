// Test helpers for the download tests: temporary folders, small files, and the local file
// server (range_server.py on 127.0.0.1, a free port).
#pragma once
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/downctrl/packer.h"
#include "components/downctrl/paths.h"

namespace testsupport {

class TempDir {
public:
  TempDir()
  {
    char tmpl[] = "/tmp/hg-down-XXXXXX";
    m_path = mkdtemp(tmpl);
  }
  ~TempDir() { downctrl::RemoveTree(m_path); }
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
  std::string m_path;
};

inline void WriteText(const std::string& path, const std::string& text)
{
  downctrl::MakeDirs(path.substr(0, path.rfind('/')));
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// The Windows form of an ASCII native path ('/' to '\\'), as the programs take paths.
inline std::string WinForm(std::string p)
{
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

inline std::string ReadText(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  if (!f) return "<missing>";
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The build's development signing seed; empty when the build was given its own public key.
inline std::string DevKeyPath()
{
  std::string p = std::string(HG_BINARY_DIR) + "/devkeys/update.key";
  return access(p.c_str(), R_OK) == 0 ? p : std::string();
}

class FileServer {
public:
  FileServer() = default;
  FileServer(const FileServer&) = delete;
  ~FileServer() { Stop(); }

  // Serves folder; extra are range_server.py options. False when it did not come up.
  bool Start(const std::string& folder, const std::string& stateDir, std::vector<std::string> extra = {})
  {
    Stop();
    m_portFile = stateDir + "/port";
    m_log = stateDir + "/requests.log";
    unlink(m_portFile.c_str());
    // Debian's python3 (scripts/deps); a "python3" found first on the path may be a slow wrapper.
    std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::vector<std::string> args{python, std::string(HG_SOURCE_DIR) + "/tests/downctrl/range_server.py",
                                  folder, m_portFile, m_log};
    args.insert(args.end(), extra.begin(), extra.end());
    m_pid = fork();
    if (m_pid == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 500; ++i) {
      std::ifstream f(m_portFile);
      if (f >> m_port) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Stop()
  {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }

  int Port() const { return m_port; }
  std::string Log() const { return ReadText(m_log); }

private:
  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_portFile, m_log;
};

// Puts a package on the site as a server holds it: NAME.tar.gz with its signed manifest.
inline bool PublishPackage(const std::string& site, const std::string& name, const std::vector<downctrl::PackEntry>& entries,
                           const unsigned char seed[32], uint64_t version, std::string& err)
{
  std::string archive = site + "/" + name + ".tar.gz";
  downctrl::Manifest m;
  return downctrl::WriteTarGz(archive, entries, err) && downctrl::ManifestOfArchive(archive, name, version, m, err) &&
         downctrl::WriteSignedManifest(site + "/" + name + ".manifest", m, seed, err);
}

// Proxy variables of the environment would send loopback requests elsewhere.
inline void ClearProxyEnvironment()
{
  for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    unsetenv(v);
}

}  // namespace testsupport
