// The download component: its path and proxy rules, the install with roll-back, and the
// library itself against a local HTTP server.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "components/downctrl/QzDownCtrl.h"
#include "components/downctrl/job.h"
#include "components/downctrl/package.h"
#include "components/downctrl/packer.h"
#include "components/downctrl/paths.h"
#include "tests/downctrl/test_support.h"

using namespace downctrl;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

namespace {

TEST(DownCtrlPaths, EntryNamesOutsideTheRootAreRefused)
{
  struct Case {
    const char* name;
    bool ok;
    const char* rel;
  } cases[] = {
      {"a/b.txt", true, "a/b.txt"},     {"./a//b", true, "a/b"},      {".", true, ""},
      {"a/./b/", true, "a/b"},          {"/etc/passwd", false, ""},   {"../x", false, ""},
      {"a/../../x", false, ""},         {"a/..", false, ""},          {"", false, ""},
      {"a\nb", false, ""},              {"a\\..\\x", false, ""},      {"..a/b..", true, "..a/b.."},
  };
  for (const Case& c : cases) {
    std::string rel;
    EXPECT_EQ(SafeEntryPath(c.name, rel), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(rel, c.rel) << c.name;
    }
  }
}

TEST(DownCtrlPaths, LinksMustStayInside)
{
  struct Case {
    const char* rel;
    const char* target;
    bool ok;
  } cases[] = {
      {"l", "a/b", true},          {"d/l", "../x", true},      {"d/l", "../../x", false},
      {"l", "..", false},          {"l", "/etc", false},       {"d/e/l", "../../f", true},
      {"l", "a/../../x", false},   {"l", ".", true},           {"l", "", false},
      // "a" may itself be a link (to "." say): climbing after a name could leave the root
      {"l", "a/../x", false},      {"d/l", ".././../x", false}, {"d/l", "./../x/./y", true},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkStaysInside(c.rel, c.target), c.ok) << c.rel << " -> " << c.target;
}

TEST(DownCtrlPaths, WindowsFormFoldersFindExistingNamesWithoutRegardToCase)
{
  TempDir tmp;
  testsupport::WriteText(tmp / "Games/DDZ/x", "");
  std::string win = tmp.Path() + "/games/ddz/new";
  for (char& c : win)
    if (c == '/') c = '\\';
  std::string native;
  ASSERT_TRUE(NativeFromWindows(win, native));
  EXPECT_EQ(native, tmp / "Games/DDZ/new");
  std::string work;
  ASSERT_TRUE(WorkFolderFor(native, work));
  EXPECT_EQ(work, tmp / "Games/DDZ/.new.hgupdate");
}

void PutProxy(unsigned char* b, int type, int port, const char* host, const char* user, const char* pass)
{
  memset(b, 0, QZ_PROXY_BLOCK_SIZE);
  memcpy(b + QZ_PROXY_OFF_TYPE, &type, 4);
  memcpy(b + QZ_PROXY_OFF_PORT, &port, 4);
  strcpy(reinterpret_cast<char*>(b + QZ_PROXY_OFF_HOST), host);
  strcpy(reinterpret_cast<char*>(b + QZ_PROXY_OFF_USER), user);
  strcpy(reinterpret_cast<char*>(b + QZ_PROXY_OFF_PASSWORD), pass);
}

TEST(DownCtrlProxy, BlockFieldsAndRefusals)
{
  unsigned char b[QZ_PROXY_BLOCK_SIZE];
  ProxySettings p;
  std::string err;

  PutProxy(b, 2, 1080, "proxy.lan", "ann", "secret");
  ASSERT_TRUE(ParseProxyBlock(b, p, err));
  EXPECT_EQ(p.type, 2);
  EXPECT_EQ(p.port, 1080);
  EXPECT_EQ(p.host, "proxy.lan");
  EXPECT_EQ(p.user, "ann");
  EXPECT_EQ(p.password, "secret");

  PutProxy(b, 0, 0, "", "", "");  // none: nothing else is read
  EXPECT_TRUE(ParseProxyBlock(b, p, err));
  EXPECT_TRUE(ParseProxyBlock(nullptr, p, err));

  struct Bad {
    int type, port;
    const char* host;
    const char* why;
  } bad[] = {{3, 80, "h", "不支持的代理类型3"}, {1, 0, "h", "端口"}, {1, 70000, "h", "端口"},
             {1, 80, "", "地址"},             {1, 80, "a/b", "地址"}};
  for (const Bad& c : bad) {
    PutProxy(b, c.type, c.port, c.host, "", "");
    err.clear();
    EXPECT_FALSE(ParseProxyBlock(b, p, err)) << c.host;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
  }
  PutProxy(b, 1, 80, "h", "", "");
  memset(b + QZ_PROXY_OFF_HOST, 'x', QZ_PROXY_HOST_SIZE);  // no terminator inside the field
  EXPECT_FALSE(ParseProxyBlock(b, p, err));
}

// A destination with files the package replaces, keeps and adds.
struct InstallFixture {
  TempDir tmp;
  InstallFolders f;
  InstallFixture()
  {
    f.dest = tmp / "dest";
    f.work = tmp / ".dest.hgupdate";
    WriteText(f.dest + "/a.txt", "old a");
    WriteText(f.dest + "/c.txt", "old c");
    WriteText(f.dest + "/keep.txt", "keep");
    WriteText(f.Stage() + "/a.txt", "new a");
    WriteText(f.Stage() + "/b/new.txt", "new b");
    WriteText(f.Stage() + "/c.txt", "new c");
  }
  void ExpectOldState()
  {
    EXPECT_EQ(ReadText(f.dest + "/a.txt"), "old a");
    EXPECT_EQ(ReadText(f.dest + "/c.txt"), "old c");
    EXPECT_EQ(ReadText(f.dest + "/keep.txt"), "keep");
    EXPECT_FALSE(PathExists(f.dest + "/b"));
    EXPECT_FALSE(PathExists(f.Journal()));
    EXPECT_FALSE(PathExists(f.Backup()));
  }
};

TEST(DownCtrlInstall, ReplacesAddsAndKeepsTheRest)
{
  InstallFixture x;
  std::string err;
  ASSERT_TRUE(InstallStaged(x.f, err)) << err;
  EXPECT_EQ(ReadText(x.f.dest + "/a.txt"), "new a");
  EXPECT_EQ(ReadText(x.f.dest + "/b/new.txt"), "new b");
  EXPECT_EQ(ReadText(x.f.dest + "/c.txt"), "new c");
  EXPECT_EQ(ReadText(x.f.dest + "/keep.txt"), "keep");
  EXPECT_FALSE(PathExists(x.f.Stage()));
  EXPECT_FALSE(PathExists(x.f.Backup()));
  EXPECT_FALSE(PathExists(x.f.Journal()));
}

TEST(DownCtrlInstall, AFailureHalfWayPutsTheOldFilesBack)
{
  InstallFixture x;
  // The last entry cannot go in: a folder stands where the package has a file.
  WriteText(x.f.Stage() + "/z", "file");
  WriteText(x.f.dest + "/z/inside", "folder");
  std::string err;
  EXPECT_FALSE(InstallStaged(x.f, err));
  EXPECT_NE(err.find("z"), std::string::npos) << err;
  x.ExpectOldState();
  EXPECT_EQ(ReadText(x.f.dest + "/z/inside"), "folder");
}

TEST(DownCtrlInstall, AnInterruptedInstallIsRolledBackOnTheNextStart)
{
  InstallFixture x;
  pid_t pid = fork();
  if (pid == 0) {
    std::string err;
    // The process dies after two of the three files are in.
    InstallStaged(x.f, err, [](int moved) {
      if (moved == 2) _exit(7);
    });
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(ReadText(x.f.dest + "/a.txt"), "new a");  // half-installed until recovered
  std::string err;
  EXPECT_TRUE(RecoverInterrupted(x.f, err)) << err;
  x.ExpectOldState();
}

TEST(DownCtrlInstall, ACommittedInstallIsOnlyCleanedUp)
{
  InstallFixture x;
  pid_t pid = fork();
  if (pid == 0) {
    std::string err;
    InstallStaged(x.f, err, [](int moved) {
      if (moved == 3) _exit(7);  // after the last file, before the commit
    });
    _exit(0);
  }
  waitpid(pid, nullptr, 0);
  // Still uncommitted: roll back.
  std::string err;
  EXPECT_TRUE(RecoverInterrupted(x.f, err));
  x.ExpectOldState();

  InstallFixture y;
  ASSERT_TRUE(InstallStaged(y.f, err));
  // A committed journal left behind (the process died while cleaning up) changes nothing.
  WriteText(y.f.Journal(), "R a.txt\nCOMMIT\n");
  EXPECT_TRUE(RecoverInterrupted(y.f, err));
  EXPECT_EQ(ReadText(y.f.dest + "/a.txt"), "new a");
  EXPECT_FALSE(PathExists(y.f.Journal()));
}

// ---- The library, as the updater loads it, against a local server ----

class DownCtrlLibrary : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    testsupport::ClearProxyEnvironment();
    s_lib = dlopen(HG_DIST_DIR "/libQzDownCtrl.so", RTLD_NOW | RTLD_LOCAL);
    if (!s_lib) return;
    s_set = reinterpret_cast<QzSetDownParamsFn>(dlsym(s_lib, "SetDownParams"));
    s_run = reinterpret_cast<QzRunFn>(dlsym(s_lib, "Run"));
    s_info = reinterpret_cast<QzGetErrorInfoFn>(dlsym(s_lib, "GetErrorInfo"));
  }

  void SetUp() override
  {
    ASSERT_NE(s_lib, nullptr) << dlerror();
    ASSERT_TRUE(s_set && s_run && s_info && dlsym(s_lib, "TestAdd"));
    std::string key = testsupport::DevKeyPath();
    if (key.empty()) GTEST_SKIP() << "the build was given its own update key; no development key to sign with";
    std::string err;
    ASSERT_TRUE(ReadKeyFile(key, m_seed, err)) << err;
    m_site = m_tmp / "site";
    m_dest = m_tmp / "games/demo";
    MakeDirs(m_site);
    WriteText(m_dest + "/demo.txt", "old demo");
    WriteText(m_dest + "/save.dat", "player data");
  }

  std::vector<PackEntry> GoodEntries()
  {
    std::mt19937 rng(7);
    std::string big(150000, '\0');
    for (char& c : big) c = char(rng());  // does not compress: the package stays large
    return {{PackEntry::File, "demo.txt", "new demo"},
            {PackEntry::File, "democlient", "#!/bin/sh\n", true},
            {PackEntry::Folder, "data", ""},
            {PackEntry::File, "data/big.bin", big},
            {PackEntry::Symlink, "data/link", "big.bin"}};
  }

  void Publish(const std::vector<PackEntry>& entries, const std::string& name = "demo")
  {
    std::string err;
    ASSERT_TRUE(WriteTarGz(m_site + "/" + name + ".tar.gz", entries, err)) << err;
    ASSERT_TRUE(SignFile(m_site + "/" + name + ".tar.gz", m_seed, err)) << err;
  }

  int Start(int port, const char* package = "demo", const unsigned char* proxy = nullptr, uint32_t addr = 0x0100007F)
  {
    unsigned char none[QZ_PROXY_BLOCK_SIZE] = {};
    return s_set(addr, port, package, testsupport::WinForm(m_dest).c_str(), "", "下载完成！", proxy ? proxy : none);
  }

  // Runs the job to its end; the last result, its text and every distinct text seen.
  int Drive(std::string& text, std::vector<std::string>* seen = nullptr)
  {
    for (int i = 0; i < 30000; ++i) {
      int32_t done = 0, total = 0;
      int r = s_run(&done, &total);
      const char* s = s_info();
      text = s ? s : "";
      if (seen && (seen->empty() || seen->back() != text)) seen->push_back(text);
      if (r < 0 || r == 100) return r;
      EXPECT_LE(r, 99);
      EXPECT_LE(done, total > 0 ? total : done);
      usleep(1000);
    }
    return -999;
  }

  void ExpectNothingInstalled()
  {
    EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "old demo");
    EXPECT_EQ(ReadText(m_dest + "/save.dat"), "player data");
    EXPECT_FALSE(PathExists(m_dest + "/democlient"));
    EXPECT_FALSE(PathExists(m_dest + "/data"));
  }

  static void* s_lib;
  static QzSetDownParamsFn s_set;
  static QzRunFn s_run;
  static QzGetErrorInfoFn s_info;
  TempDir m_tmp;
  unsigned char m_seed[32];
  std::string m_site, m_dest;
  testsupport::FileServer m_server;
};

void* DownCtrlLibrary::s_lib = nullptr;
QzSetDownParamsFn DownCtrlLibrary::s_set = nullptr;
QzRunFn DownCtrlLibrary::s_run = nullptr;
QzGetErrorInfoFn DownCtrlLibrary::s_info = nullptr;

TEST_F(DownCtrlLibrary, TheFilesArriveAndTheFinalTextIsShown)
{
  Publish(GoodEntries());
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  ASSERT_EQ(Start(m_server.Port()), 0) << s_info();
  std::string text;
  std::vector<std::string> seen;
  ASSERT_EQ(Drive(text, &seen), 100) << text;
  EXPECT_EQ(text, "下载完成！");
  EXPECT_EQ(seen.front(), "正在连接…");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "正在校验…"), seen.end());
  EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "new demo");
  EXPECT_EQ(ReadText(m_dest + "/save.dat"), "player data");
  EXPECT_EQ(ReadText(m_dest + "/data/link").size(), 150000u);
  struct stat st;
  ASSERT_EQ(stat((m_dest + "/democlient").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & 0100);
  EXPECT_FALSE(PathExists(m_tmp / "games/.demo.hgupdate"));  // nothing left beside it
  int32_t d, t;
  EXPECT_EQ(s_run(&d, &t), 100);  // stays finished
}

TEST_F(DownCtrlLibrary, BadSignaturesInstallNothing)
{
  struct Case {
    const char* what;
    int tamper;  // 0 flip a package byte, 1 sign with another key, 2 short signature
  } cases[] = {{"tampered package", 0}, {"wrong key", 1}, {"short signature", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Publish(GoodEntries());
    std::string pkg = m_site + "/demo.tar.gz";
    if (c.tamper == 0) {
      std::string bytes = ReadText(pkg);
      bytes[bytes.size() / 2] ^= 0x40;
      WriteText(pkg, bytes);
    } else if (c.tamper == 1) {
      unsigned char other[32];
      memcpy(other, m_seed, 32);
      other[0] ^= 1;
      std::string err;
      ASSERT_TRUE(SignFile(pkg, other, err));
    } else {
      WriteText(pkg + ".sig", "0123456789");
    }
    ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
    ASSERT_EQ(Start(m_server.Port()), 0);
    std::string text;
    EXPECT_EQ(Drive(text), -1);
    EXPECT_NE(text.find("签名"), std::string::npos) << text;
    ExpectNothingInstalled();
    // A bad download is thrown away, never resumed.
    EXPECT_FALSE(PathExists(m_tmp / "games/.demo.hgupdate/demo.tar.gz.part"));
  }
}

TEST_F(DownCtrlLibrary, UnsafePackagesAreRefusedEvenWhenSigned)
{
  struct Case {
    const char* what;
    std::vector<PackEntry> bad;
  } cases[] = {
      {"dot-dot", {{PackEntry::File, "../escape.txt", "x"}}},
      {"dot-dot inside", {{PackEntry::File, "data/../../escape.txt", "x"}}},
      {"absolute", {{PackEntry::File, "/tmp/hg-escape.txt", "x"}}},
      {"link out", {{PackEntry::Symlink, "data/out", "../../escape.txt"}}},
      {"absolute link", {{PackEntry::Symlink, "out", "/etc"}}},
      {"hard link out", {{PackEntry::Hardlink, "out", "../escape.txt"}}},
      // "data/self" leads back to "data", so "data/self/../.." is the destination's parent
      {"link out through a link", {{PackEntry::Symlink, "data/self", "."}, {PackEntry::Symlink, "out", "data/self/../../escape.txt"}}},
      {"device file", {{PackEntry::Device, "data/null", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto entries = GoodEntries();
    entries.insert(entries.end(), c.bad.begin(), c.bad.end());
    Publish(entries);
    ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
    ASSERT_EQ(Start(m_server.Port()), 0);
    std::string text;
    EXPECT_EQ(Drive(text), -1);
    EXPECT_NE(text.find("已拒绝安装"), std::string::npos) << text;
    ExpectNothingInstalled();
    EXPECT_FALSE(PathExists(m_tmp / "games/escape.txt"));
    EXPECT_FALSE(PathExists("/tmp/hg-escape.txt"));
  }
}

TEST_F(DownCtrlLibrary, AServerThatStopsMidTransferIsResumedOnTheNextStart)
{
  Publish(GoodEntries());
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path(), {"--cut-after", "40000"}));
  ASSERT_EQ(Start(m_server.Port()), 0);
  std::string text;
  EXPECT_EQ(Drive(text), -1);
  EXPECT_NE(text.find("下载中断"), std::string::npos) << text;
  ExpectNothingInstalled();
  m_server.Stop();

  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  ASSERT_EQ(Start(m_server.Port()), 0);
  EXPECT_EQ(Drive(text), 100) << text;
  EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "new demo");
  EXPECT_NE(m_server.Log().find("range=bytes=40000-"), std::string::npos) << m_server.Log();
}

TEST_F(DownCtrlLibrary, AChangedPackageIsFetchedWholeInsteadOfResumed)
{
  Publish(GoodEntries());
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path(), {"--cut-after", "40000"}));
  ASSERT_EQ(Start(m_server.Port()), 0);
  std::string text;
  EXPECT_EQ(Drive(text), -1);
  m_server.Stop();
  // A newer package appears on the server: its date no longer matches the partial file's.
  auto entries = GoodEntries();
  entries[0].data = "newer demo";
  Publish(entries);
  std::string pkg = m_site + "/demo.tar.gz";
  struct timespec times[2] = {{0, UTIME_NOW}, {time(nullptr) + 100, 0}};
  utimensat(AT_FDCWD, pkg.c_str(), times, 0);
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  ASSERT_EQ(Start(m_server.Port()), 0);
  EXPECT_EQ(Drive(text), 100) << text;
  EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "newer demo");
}

TEST_F(DownCtrlLibrary, ServerErrorsGiveClearTexts)
{
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  ASSERT_EQ(Start(m_server.Port(), "missing"), 0);
  std::string text;
  EXPECT_EQ(Drive(text), -1);
  EXPECT_NE(text.find("找不到更新包missing"), std::string::npos) << text;
  EXPECT_NE(text.find("404"), std::string::npos) << text;

  int port = m_server.Port();
  m_server.Stop();
  ASSERT_EQ(Start(port), 0);
  EXPECT_EQ(Drive(text), -1);
  EXPECT_NE(text.find("无法连接下载服务器"), std::string::npos) << text;
  ExpectNothingInstalled();
}

TEST_F(DownCtrlLibrary, AnHttpProxyCarriesTheRequests)
{
  Publish(GoodEntries());
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  unsigned char proxy[QZ_PROXY_BLOCK_SIZE];
  PutProxy(proxy, QZ_PROXY_HTTP, m_server.Port(), "127.0.0.1", "", "");
  // The download server itself is unreachable; only the proxy gets there.
  ASSERT_EQ(Start(9, "demo", proxy, 0x0200007F), 0) << s_info();
  std::string text;
  EXPECT_EQ(Drive(text), 100) << text;
  EXPECT_NE(m_server.Log().find("PROXY /demo.tar.gz"), std::string::npos) << m_server.Log();
}

TEST_F(DownCtrlLibrary, BadParametersAreRefusedAtOnce)
{
  unsigned char proxy[QZ_PROXY_BLOCK_SIZE];
  PutProxy(proxy, 7, 80, "h", "", "");
  struct Case {
    int port;
    const char* package;
    const unsigned char* proxy;
    const char* why;
  } cases[] = {{0, "demo", nullptr, "端口"},        {70000, "demo", nullptr, "端口"},
               {80, "a/b", nullptr, "名称"},         {80, "..", nullptr, "名称"},
               {80, "", nullptr, "名称"},            {80, "demo", proxy, "代理类型7"}};
  for (const Case& c : cases) {
    EXPECT_NE(Start(c.port, c.package, c.proxy), 0) << c.package;
    std::string text = s_info() ? s_info() : "";
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    int32_t d, t;
    EXPECT_LT(s_run(&d, &t), 0);
  }
}

}  // namespace
