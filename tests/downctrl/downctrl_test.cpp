// The download component: its path and proxy rules, the install with roll-back, and the
// library itself against a local HTTP server.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <climits>
#include <csignal>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "components/downctrl/QzDownCtrl.h"
#include "components/downctrl/job.h"
#include "components/downctrl/manifest.h"
#include "components/downctrl/package.h"
#include "components/downctrl/packer.h"
#include "components/downctrl/paths.h"
#include "components/downctrl/text.h"
#include "tests/downctrl/test_support.h"

using namespace downctrl;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

namespace {

// An accepted name comes back normalised: "." parts and doubled or trailing slashes vanish, so
// "./a//b" gives "a/b" and "." gives an empty path, the root itself. A ".." part is refused even
// where it would stay inside, as in "a/..", while "..a" passes because only a whole part counts.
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
    // The resulting path is compared for accepted names only; after a refusal its content is not
    // part of the contract.
    if (c.ok) {
      EXPECT_EQ(rel, c.rel) << c.name;
    }
  }
}

// The target is judged from the folder that holds the link. "d/l" lies one level down, so "../x"
// reaches the root and is accepted, while "../../x" climbs past it. Climbing is accepted only
// before the first real name, with "." parts ignored: "./../x/./y" passes from "d/l", "a/../x"
// does not.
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

// Two spellings of one destination must give one work folder, since the lock and the journal live
// there. RealDestination therefore resolves links in the part that exists and appends the rest as
// named, and WorkFolderFor then picks a hidden sibling of the result.
TEST(DownCtrlPaths, ALinkToTheDestinationNamesTheSameWorkFolder)
{
  TempDir tmp;
  WriteText(tmp / "Games/DDZ/x", "");
  ASSERT_EQ(symlink((tmp / "Games").c_str(), (tmp / "link").c_str()), 0);
  std::string real, work;
  ASSERT_TRUE(RealDestination(tmp / "link/DDZ", real));
  char buf[PATH_MAX];
  // The expected value also goes through realpath, because the temporary folder's own path may
  // contain links.
  ASSERT_TRUE(realpath((tmp / "Games/DDZ").c_str(), buf));
  EXPECT_EQ(real, buf);
  ASSERT_TRUE(RealDestination(tmp / "link/./new/deeper", real));  // not there yet: kept as named
  // Cutting the resolved path at its last slash removes "DDZ" and leaves the real "Games" folder,
  // to which the two missing levels are added.
  EXPECT_EQ(real, std::string(buf).substr(0, std::string(buf).rfind('/')) + "/new/deeper");
  ASSERT_TRUE(WorkFolderFor(real, work));
  EXPECT_EQ(work, std::string(buf).substr(0, std::string(buf).rfind('/')) + "/new/.deeper.hgupdate");
  EXPECT_FALSE(RealDestination("relative/x", real));
  EXPECT_FALSE(RealDestination(tmp / "Games/../x", real));
}

// A formatted manifest must survive a round trip, and then single departures from that text must
// each be refused. Because every bad text is derived from the good one, a refusal can be put down
// to the one edit.
TEST(DownCtrlManifest, StrictParsing)
{
  Manifest m;
  m.package = "demo";
  m.version = 12;
  m.size = 3456;
  m.unpacked = 7890;
  // The bytes run from 0 to 217 and all differ, so a swapped or dropped digest byte would show in
  // the memcmp.
  for (int i = 0; i < 32; ++i) m.sha256[i] = (unsigned char)(i * 7);
  const std::string good = FormatManifest(m);
  Manifest back;
  std::string err;
  ASSERT_TRUE(ParseManifest(good, back, err)) << err;
  EXPECT_EQ(back.package, "demo");
  EXPECT_EQ(back.version, 12u);
  EXPECT_EQ(back.size, 3456u);
  EXPECT_EQ(back.unpacked, 7890u);
  EXPECT_EQ(memcmp(back.sha256, m.sha256, 32), 0);
  // Replaces the first match only. If the searched text is absent, replace throws on the npos
  // position, so a case that no longer fits the format fails loudly instead of testing the
  // unchanged text.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string bad[] = {
      good.substr(0, good.size() - 1),          // no final line end
      good + "extra 1\n",                       // a line too many
      with("version 12", "version 012"),        // leading zero
      with("version 12", "version 0"),          // no version
      with("version 12", "version  12"),        // two blanks
      with("size 3456", "size -3456"),          // a sign
      with("size 3456", "size 99999999999"),    // beyond the size limit
      with("package demo", "package ../x"),     // a path
      with("package demo", "package .demo"),    // hidden name
      with("QZMANIFEST 1", "QZMANIFEST 2"),     // another format
      with("unpacked 7890\n", ""),              // a line missing
      with("\nsize", "\r\nsize"),               // a carriage return
      with(good.substr(good.find("sha256 ") + 7, 2), "AB"),  // upper-case hex
  };
  for (const std::string& t : bad) EXPECT_FALSE(ParseManifest(t, back, err)) << t;
}

// Builds the raw parameter block field by field. The numbers are copied with memcpy in the
// machine's byte order, which needs no alignment of the offsets. strcpy checks no length, so
// callers must pass strings that fit their fields with the terminator.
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
  // A null block is accepted like type 0 and means that no proxy is used.
  EXPECT_TRUE(ParseProxyBlock(nullptr, p, err));

  // Each row breaks one field and names a piece of the text that must blame it. Ports 0 and 70000
  // lie on either side of the valid 1 to 65535, and a host with a slash is refused as well as an
  // empty one.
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
  // The whole host field is filled, so a parser that looked for the end of the string without a
  // limit would run on into the following fields.
  memset(b + QZ_PROXY_OFF_HOST, 'x', QZ_PROXY_HOST_SIZE);  // no terminator inside the field
  EXPECT_FALSE(ParseProxyBlock(b, p, err));
}

// A destination with files the package replaces, keeps and adds.
struct InstallFixture {
  TempDir tmp;
  InstallFolders f;
  InstallFixture()
  {
    // The work folder stands beside the destination, not in it, as the library's own naming does:
    // "dest" pairs with ".dest.hgupdate". The staged files lie below it, ready to be moved in.
    f.dest = tmp / "dest";
    f.work = tmp / ".dest.hgupdate";
    WriteText(f.dest + "/a.txt", "old a");
    WriteText(f.dest + "/c.txt", "old c");
    WriteText(f.dest + "/keep.txt", "keep");
    WriteText(f.Stage() + "/a.txt", "new a");
    WriteText(f.Stage() + "/b/new.txt", "new b");
    WriteText(f.Stage() + "/c.txt", "new c");
  }
  // Checks that a roll-back was complete: replaced files are old again, the added folder "b" is
  // gone with its file, and neither journal nor backup remains. The stage is left unchecked.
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
  // The file inside keeps "z" a non-empty folder, and it is checked again at the end to show that
  // the failed install left the obstacle itself alone.
  WriteText(x.f.dest + "/z/inside", "folder");
  std::string err;
  EXPECT_FALSE(InstallStaged(x.f, err));
  EXPECT_NE(err.find("z"), std::string::npos) << err;
  x.ExpectOldState();
  EXPECT_EQ(ReadText(x.f.dest + "/z/inside"), "folder");
}

// A destination that names a version holds all of it: the version file is the last one moved in.
TEST(DownCtrlInstall, TheVersionFileGoesInLast)
{
  InstallFixture x;
  WriteText(x.f.Stage() + "/" + kVersionFile, "package x\nversion 2\n");
  std::vector<bool> named;  // after each file: does the destination name a version yet?
  std::string err;
  ASSERT_TRUE(InstallStaged(x.f, err, [&](int) { named.push_back(PathExists(x.f.dest + "/" + kVersionFile)); })) << err;
  // The fixture stages three files and the version file makes four, with one callback after each.
  // Exactly one true value, at the end, means the name appeared only with the last move.
  ASSERT_EQ(named.size(), 4u);
  EXPECT_EQ(std::count(named.begin(), named.end(), true), 1);
  EXPECT_TRUE(named.back());
}

TEST(DownCtrlInstall, AnInterruptedInstallIsRolledBackOnTheNextStart)
{
  InstallFixture x;
  // The install runs in a child so that it can really die halfway. The child leaves with _exit,
  // which skips destructors; otherwise its copy of the fixture would delete the temporary folder
  // the parent still needs.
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
  // Status 7 proves that the callback stopped the install. Status 0 would mean it ran through or
  // failed earlier, and the recovery below would have nothing half-done to undo.
  ASSERT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(ReadText(x.f.dest + "/a.txt"), "new a");  // half-installed until recovered
  std::string err;
  EXPECT_TRUE(RecoverInterrupted(x.f, err)) << err;
  x.ExpectOldState();
}

// An uncommitted journal names only what its own install made: a planted line, or one whose
// file is not the one that was moved in, removes nothing of the user's.
TEST(DownCtrlInstall, ARollBackRemovesOnlyWhatTheInstallMade)
{
  InstallFixture x;
  ASSERT_EQ(mkdir(x.f.dest.c_str(), 0755) == 0 || errno == EEXIST, true);
  ASSERT_EQ(mkdir((x.f.dest + "/saves").c_str(), 0755), 0);  // the user's own, empty
  ASSERT_EQ(mkdir(x.f.Stage().c_str(), 0700) == 0 || errno == EEXIST, true);
  struct stat keep;
  ASSERT_EQ(stat((x.f.dest + "/keep.txt").c_str(), &keep), 0);
  const std::string wrongId = std::to_string(keep.st_dev) + " " + std::to_string(keep.st_ino + 1);
  WriteText(x.f.Journal(), "N keep.txt\nN " + wrongId + " keep.txt\nD saves\nN 0 0 a.txt\n");
  std::string err;
  EXPECT_TRUE(RecoverInterrupted(x.f, err)) << err;
  EXPECT_EQ(ReadText(x.f.dest + "/keep.txt"), "keep");
  EXPECT_EQ(ReadText(x.f.dest + "/a.txt"), "old a");
  EXPECT_TRUE(PathExists(x.f.dest + "/saves"));
  EXPECT_FALSE(PathExists(x.f.Journal()));
}

// Covers both sides of the commit. With all three files moved but no commit recorded, recovery
// must still put the old files back; once the journal ends in COMMIT, recovery must leave the new
// files and only remove the journal.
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

  // A second fixture gives a fresh destination, independent of the one just rolled back.
  InstallFixture y;
  ASSERT_TRUE(InstallStaged(y.f, err));
  // A committed journal left behind (the process died while cleaning up) changes nothing.
  WriteText(y.f.Journal(), "R a.txt\nCOMMIT\n");
  EXPECT_TRUE(RecoverInterrupted(y.f, err));
  EXPECT_EQ(ReadText(y.f.dest + "/a.txt"), "new a");
  EXPECT_FALSE(PathExists(y.f.Journal()));
}

// The previous component journaled a new file by its name alone. Its roll-back removes such a
// file when it is what the verified package wrote under that name, and nothing else.
TEST(DownCtrlInstall, ThePreviousComponentsJournalIsRolledBackAgainstItsPackage)
{
  const std::string version = FormatVersionFile("x", 2);
  struct Case {
    const char* rel;
    std::function<void(const std::string&)> make;  // what stands in the destination
    bool removed;
  };
  auto text = [](const char* t) { return [t](const std::string& p) { WriteText(p, t); }; };
  auto link = [](const char* t) { return [t](const std::string& p) { ASSERT_EQ(symlink(t, p.c_str()), 0); }; };
  const std::vector<Case> cases = {
      {"b/new.txt", text("new b"), true},                 // a file the package wrote
      {"hard.txt", text("new b"), true},                  // its hard link in the package
      {"tool", link("b/new.txt"), true},                  // a link the package made
      {kVersionFile, text(version.c_str()), true},        // the version file this package leaves
      {"edited.txt", text("the user's edit"), false},     // the package's name, other bytes
      {"longer.txt", text("orig plus more"), false},
      {"other", link("elsewhere"), false},                // a link to somewhere else
      {"save.dat", text("player data"), false},           // not in the package
      {"vlike", text(version.c_str()), false},            // only the version file's own name counts
  };
  InstallFixture x;
  TempDir pkg;
  std::string err;
  ASSERT_TRUE(WriteTarGz(pkg / "x.tar.gz",
                         {{PackEntry::Folder, "b", ""},
                          {PackEntry::File, "b/new.txt", "new b"},
                          {PackEntry::Hardlink, "hard.txt", "b/new.txt"},
                          {PackEntry::Symlink, "tool", "b/new.txt"},
                          {PackEntry::Symlink, "other", "b/new.txt"},
                          {PackEntry::File, "edited.txt", "orig"},
                          {PackEntry::File, "longer.txt", "orig"}},
                         err))
      << err;
  auto setUp = [&] {
    std::string journal = "R a.txt\nD b\n";
    for (const Case& c : cases) {
      c.make(x.f.dest + "/" + c.rel);
      journal += std::string("N ") + c.rel + "\n";
    }
    WriteText(x.f.dest + "/a.txt", "new a");  // replaced, the old copy in backup
    WriteText(x.f.Backup() + "/a.txt", "old a");
    ASSERT_EQ(mkdir(x.f.Stage().c_str(), 0700) == 0 || errno == EEXIST, true);
    ASSERT_EQ(mkdir((x.f.Stage() + "/b").c_str(), 0700) == 0 || errno == EEXIST, true);
    WriteText(x.f.Journal(), journal);
  };

  // Without its package nothing tells these files from the user's: they all stay.
  setUp();
  EXPECT_TRUE(JournalNeedsPackage(x.f));
  ASSERT_TRUE(RecoverInterrupted(x.f, err)) << err;
  EXPECT_EQ(ReadText(x.f.dest + "/a.txt"), "old a");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("without the package: ") + c.rel);
    struct stat st;
    EXPECT_EQ(lstat((x.f.dest + "/" + c.rel).c_str(), &st), 0);
  }

  RemoveTree(x.f.dest);
  WriteText(x.f.dest + "/c.txt", "old c");
  WriteText(x.f.dest + "/keep.txt", "keep");
  setUp();
  int fd = open((pkg / "x.tar.gz").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  VerifiedPackage package{fd, version};
  ASSERT_TRUE(RecoverInterrupted(x.f, err, &package)) << err;
  close(fd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    struct stat st;
    EXPECT_EQ(lstat((x.f.dest + "/" + c.rel).c_str(), &st) != 0, c.removed);
  }
  EXPECT_EQ(ReadText(x.f.dest + "/a.txt"), "old a");
  EXPECT_EQ(ReadText(x.f.dest + "/keep.txt"), "keep");
  EXPECT_FALSE(PathExists(x.f.Journal()));
  EXPECT_FALSE(JournalNeedsPackage(x.f));

  // A journal of ours with an identity on one N line: a plain N line in it was planted.
  WriteText(x.f.Journal(), "N 1 2 a.txt\nN c.txt\n");
  EXPECT_FALSE(JournalNeedsPackage(x.f));
}

// ---- The library, as the updater loads it, against a local server ----

class DownCtrlLibrary : public ::testing::Test {
protected:
  // Loads the library once for the suite. The proxy variables are cleared first, so that requests
  // do not leave through a proxy set in the tester's environment.
  static void SetUpTestSuite()
  {
    testsupport::ClearProxyEnvironment();
    // Retries after short pauses, so the failing cases end quickly.
    setenv("HALLGATE_DOWN_RETRY_PAUSE_MS", "20", 1);
    s_lib = dlopen(HG_DIST_DIR "/libQzDownCtrl.so", RTLD_NOW | RTLD_LOCAL);
    // A failed load is not reported here; the assertion in SetUp fails each test with the loader's
    // message.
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
    // Packages must be signed with the key that the library accepts. Without the development key
    // that is impossible, so the tests are skipped and not failed.
    if (key.empty()) GTEST_SKIP() << "the build was given its own update key; no development key to sign with";
    std::string err;
    ASSERT_TRUE(ReadKeyFile(key, m_seed, err)) << err;
    m_site = m_tmp / "site";
    m_dest = m_tmp / "games/demo";
    MakeDirs(m_site);
    // One file that the package replaces and one it does not contain: "demo.txt" shows whether an
    // install happened, "save.dat" that the player's own files outlive it.
    WriteText(m_dest + "/demo.txt", "old demo");
    WriteText(m_dest + "/save.dat", "player data");
  }

  // Runs a job for dest to its end in a child process, after limit() narrowed what the child
  // may do (false: it could not, and the text is unavailable). The job's last result and its
  // status text, "<result> <text>".
  std::string RunJobInChild(const std::string& dest, const std::function<bool()>& limit, const std::string& unavailable)
  {
    int fds[2];
    if (pipe(fds) != 0)
      return "<no pipe>";
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string text = unavailable;
      if (limit()) {
        unsigned char none[QZ_PROXY_BLOCK_SIZE] = {};
        Job job;
        int r = job.SetParams(0x0100007F, m_server.Port(), "demo", testsupport::WinForm(dest).c_str(), "", none);
        for (int i = 0; r == 0 && i < 20000; ++i) {
          int32_t d, t;
          r = job.Run(&d, &t);
          if (r < 0 || r == 100) break;
          r = 0;
          usleep(1000);
        }
        job.Status(text);
        text = std::to_string(r) + " " + text;
      }
      ssize_t w = write(fds[1], text.data(), text.size());
      (void)w;
      _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return text;
  }

  // Covers a replaced file, an executable, a folder, a large file and a relative link. The
  // generator has a fixed seed, so repeated calls give the same bytes. The 150000 random bytes
  // keep the archive well beyond the 40000 bytes at which several tests break the transfer.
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

  void Publish(const std::vector<PackEntry>& entries, const std::string& name = "demo", uint64_t version = 1)
  {
    std::string err;
    ASSERT_TRUE(testsupport::PublishPackage(m_site, name, entries, m_seed, version, err)) << err;
  }

  // Passes the parameters without running the job; 0 means accepted. The default address is
  // loopback, with the network-order bytes read as a little-endian number. Without a proxy
  // argument a zeroed block is passed, whose type 0 means none.
  int Start(int port, const char* package = "demo", const unsigned char* proxy = nullptr, uint32_t addr = 0x0100007F)
  {
    unsigned char none[QZ_PROXY_BLOCK_SIZE] = {};
    return s_set(addr, port, package, testsupport::WinForm(m_dest).c_str(), "", "下载完成！", proxy ? proxy : none);
  }

  // Runs the job to its end; the last result, its text and every distinct text seen.
  int Drive(std::string& text, std::vector<std::string>* seen = nullptr)
  {
    // The library works in steps, so it is polled: a negative result is failure, 100 is completion
    // and other values up to 99 are progress. With a 1 ms pause per round, 30000 rounds give a
    // stuck job at least 30 seconds before -999 is returned, a value the tests do not expect from
    // the library.
    for (int i = 0; i < 30000; ++i) {
      int32_t done = 0, total = 0;
      int r = s_run(&done, &total);
      const char* s = s_info();
      text = s ? s : "";
      // Only a change of text is recorded, so a state that lasts many polls takes one place in the
      // list.
      if (seen && (seen->empty() || seen->back() != text)) seen->push_back(text);
      if (r < 0 || r == 100) return r;
      EXPECT_LE(r, 99);
      // While the total is not yet positive, done is compared with itself and the check passes.
      EXPECT_LE(done, total > 0 ? total : done);
      usleep(1000);
    }
    return -999;
  }

  // Looks at each kind of change an install makes: a replaced file, a new file, a new folder and
  // the version file. It also checks the file that no package contains.
  void ExpectNothingInstalled()
  {
    EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "old demo");
    EXPECT_EQ(ReadText(m_dest + "/save.dat"), "player data");
    EXPECT_FALSE(PathExists(m_dest + "/democlient"));
    EXPECT_FALSE(PathExists(m_dest + "/data"));
    EXPECT_FALSE(PathExists(m_dest + "/" + kVersionFile));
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
  // The first poll must already show the connecting text, while the checking text may appear
  // anywhere later in the sequence.
  EXPECT_EQ(seen.front(), "正在连接…");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "正在校验…"), seen.end());
  EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "new demo");
  EXPECT_EQ(ReadText(m_dest + "/save.dat"), "player data");
  // The read goes through the link, so the size of big.bin proves both that the link was made and
  // that it resolves inside "data".
  EXPECT_EQ(ReadText(m_dest + "/data/link").size(), 150000u);
  struct stat st;
  ASSERT_EQ(stat((m_dest + "/democlient").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & 0100);
  EXPECT_FALSE(PathExists(m_tmp / "games/.demo.hgupdate"));  // nothing left beside it
  EXPECT_EQ(ReadText(m_dest + "/" + kVersionFile), "package demo\nversion 1\n");
  int32_t d, t;
  EXPECT_EQ(s_run(&d, &t), 100);  // stays finished
}

// Each round publishes afresh, which removes the previous round's damage. The error must speak of
// the signature, and the server's log must show no request for the archive: the manifest has to be
// verified before anything it describes is fetched.
TEST_F(DownCtrlLibrary, BadSignaturesInstallNothing)
{
  struct Case {
    const char* what;
    int tamper;  // 0 sign with another key, 1 short signature, 2 a changed manifest line
  } cases[] = {{"wrong key", 0}, {"short signature", 1}, {"edited manifest", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Publish(GoodEntries());
    std::string manifest = m_site + "/demo.manifest";
    if (c.tamper == 0) {
      unsigned char other[32];
      memcpy(other, m_seed, 32);
      // One flipped bit makes a different key. The manifest written with it is otherwise correct
      // for the archive, so only the signature can be the reason for refusal.
      other[0] ^= 1;
      Manifest m;
      std::string err;
      ASSERT_TRUE(ManifestOfArchive(m_site + "/demo.tar.gz", "demo", 1, m, err)) << err;
      ASSERT_TRUE(WriteSignedManifest(manifest, m, other, err)) << err;
    } else if (c.tamper == 1) {
      WriteText(manifest + ".sig", "0123456789");
    } else {
      std::string text = ReadText(manifest);
      // The old signature file stays in place beside the edited text, so it no longer matches.
      text.replace(text.find("version 1"), 9, "version 9");
      WriteText(manifest, text);
    }
    ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
    ASSERT_EQ(Start(m_server.Port()), 0);
    std::string text;
    EXPECT_EQ(Drive(text), -1);
    EXPECT_NE(text.find("签名"), std::string::npos) << text;
    ExpectNothingInstalled();
    EXPECT_EQ(m_server.Log().find("demo.tar.gz"), std::string::npos) << "fetched the archive of a bad manifest";
  }
}

// These packages carry a valid signature, so the refusal has to come from inspecting the entries.
// The bad entry follows the good ones, which shows that one bad entry condemns the whole package,
// even after acceptable files have been read.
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
    // From "games/demo" a single step up lands in "games", where the dot-dot entries would have
    // put their file.
    EXPECT_FALSE(PathExists(m_tmp / "games/escape.txt"));
    EXPECT_FALSE(PathExists("/tmp/hg-escape.txt"));
  }
}

// The first server cuts each transfer, so the job gives up with a text promising to continue. A
// second server without the cut must then be asked for the bytes from 40000 on; without that log
// check, a download from the beginning would pass too.
TEST_F(DownCtrlLibrary, AServerThatStopsMidTransferIsResumedOnTheNextStart)
{
  Publish(GoodEntries());
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path(), {"--cut-after", "40000"}));
  ASSERT_EQ(Start(m_server.Port()), 0);
  std::string text;
  EXPECT_EQ(Drive(text), -1);
  EXPECT_NE(text.find("再次启动将继续下载"), std::string::npos) << text;
  ExpectNothingInstalled();
  m_server.Stop();

  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  // The port is read again, since the restarted server need not have the same one.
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
  // The access time is set to now and the modification time 100 seconds ahead. Both packages may
  // be written within the same second, so without this their dates could be equal and the partial
  // file would look current.
  struct timespec times[2] = {{0, UTIME_NOW}, {time(nullptr) + 100, 0}};
  utimensat(AT_FDCWD, pkg.c_str(), times, 0);
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  ASSERT_EQ(Start(m_server.Port()), 0);
  EXPECT_EQ(Drive(text), 100) << text;
  // The new content shows that the old first part was not joined to the new archive.
  EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "newer demo");
}

// Two failures that must read differently: a server that answers 404, where the text names the
// package, and a port on which the server has just been stopped. The port is saved before Stop so
// that the second start aims at the same place.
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

// The server doubles as the proxy. The parameters name another loopback address and port 9 as the
// download server, so the job can succeed only by sending its requests to the proxy, and the log
// marks those with PROXY.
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
    // After refused parameters a run must fail as well, and not carry on with whatever job was set
    // before.
    EXPECT_LT(s_run(&d, &t), 0);
  }
}

// ---- Hostile servers, the work folder, interrupted installs ----

TEST_F(DownCtrlLibrary, HostileServersEndWithTheirTextAndInstallNothing)
{
  struct Case {
    const char* what;
    std::vector<std::string> server;  // range_server.py options
    int site;                         // 0 as published, 1 old version replayed, 2 another package's manifest,
                                      // 3 digest mismatch, 4 a second archive of the same size for resuming
    const char* text;
  } cases[] = {
      {"endless body", {"--endless"}, 0, "超过清单所写的大小"},
      {"Content-Length of 10^12", {"--huge-length"}, 0, "1000000000000字节）与清单"},
      {"trickle", {"--rate", "100"}, 0, "下载速度过慢"},
      {"redirect", {"--redirect"}, 0, "重定向"},
      {"old package replayed", {}, 1, "比已安装的版本（5）旧"},
      {"another package's manifest", {}, 2, "更新包other的清单"},
      {"digest mismatch", {}, 3, "摘要不符"},
      // After a dropped connection the rest comes from another archive: the whole is checked.
      {"resumed from another archive", {"--fail-first", "2", "--resume-from", m_site + "/splice.bin"}, 4, "摘要不符"},
      // The announced rest plus what is held would overflow a 64-bit count.
      {"resumed with a Content-Length of 2^63-1", {"--fail-first", "2", "--resume-length", "9223372036854775807"}, 0,
       "与清单"},
  };
  // A trickle ends after one slow second instead of thirty.
  setenv("HALLGATE_DOWN_LOW_SPEED_TIME", "1", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(m_site);
    RemoveTree(m_tmp / "games/.demo.hgupdate");  // each case starts without a partial file
    MakeDirs(m_site);
    Publish(GoodEntries(), "demo", 3);
    // The earlier row may have left a version file, which would make version 3 look older than
    // what is installed.
    unlink((m_dest + "/" + kVersionFile).c_str());
    if (c.site == 1) {
      WriteText(m_dest + "/" + kVersionFile, "package demo\nversion 5\n");  // installed: 5; served: 3
    } else if (c.site == 2) {
      // Package "other" is signed correctly and only its files are renamed. The signature
      // therefore holds, and the name inside the manifest is the one thing that does not fit the
      // request.
      Publish(GoodEntries(), "other", 9);
      for (const char* ext : {".manifest", ".manifest.sig", ".tar.gz"})
        ASSERT_EQ(rename((m_site + "/other" + ext).c_str(), (m_site + "/demo" + ext).c_str()), 0);
    } else if (c.site == 3 || c.site == 4) {
      std::string pkg = m_site + "/demo.tar.gz", bytes = ReadText(pkg);
      // The manifest was made before this change, so its digest no longer fits. The byte lies 100
      // from the end, far behind the first 40000, so the spliced archive differs only in the part
      // that is fetched after the dropped connection.
      bytes[bytes.size() - 100] ^= 0x40;  // same size, other bytes (after the first 40000)
      WriteText(c.site == 3 ? pkg : m_site + "/splice.bin", bytes);
    }
    ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path(), c.server));
    ASSERT_EQ(Start(m_server.Port()), 0) << s_info();
    std::string text;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Drive(text), -1);
    // At 100 bytes a second the 150000-byte archive would take about 25 minutes, so this limit
    // shows that the slow transfer was broken off and not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(text.find("HTTP/"), std::string::npos) << "a library text: " << text;
    EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "old demo");
    EXPECT_FALSE(PathExists(m_dest + "/data"));
    // In the replay case the test itself wrote the version file, so its presence says nothing
    // there.
    if (c.site != 1) EXPECT_FALSE(PathExists(m_dest + "/" + kVersionFile));
    // A redirect is never followed, not even to the same server.
    EXPECT_EQ(m_server.Log().find("/moved/"), std::string::npos) << m_server.Log();
    // Never more on the disk than the manifest announced; a download found bad is not kept.
    std::string part = m_tmp / "games/.demo.hgupdate/demo.tar.gz.part";
    struct stat st;
    // The partial file may be missing, which is fine. If it exists, it must not exceed the
    // published archive, even when the server sent or announced more.
    if (stat(part.c_str(), &st) == 0) EXPECT_LE(st.st_size, (off_t)ReadText(m_site + "/demo.tar.gz").size());
    if (c.site == 3 || c.site == 4) EXPECT_FALSE(PathExists(part));
    m_server.Stop();
  }
  // The variable belongs to the whole process, so later tests would otherwise inherit the
  // one-second limit.
  unsetenv("HALLGATE_DOWN_LOW_SPEED_TIME");
}

TEST_F(DownCtrlLibrary, TransientFailuresAreRetriedAndResumed)
{
  Publish(GoodEntries());
  // A 503, then a connection dropped after 40000 bytes, then the rest.
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path(), {"--fail-first", "2"}));
  ASSERT_EQ(Start(m_server.Port()), 0);
  std::string text;
  std::vector<std::string> seen;
  ASSERT_EQ(Drive(text, &seen), 100) << text;
  EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "new demo");
  std::string log = m_server.Log();
  EXPECT_NE(log.find("FAIL 503"), std::string::npos) << log;
  EXPECT_NE(log.find("DROP"), std::string::npos) << log;
  // The request for the range starting at 40000 shows that the retry within the same job kept the
  // bytes received before the drop.
  EXPECT_NE(log.find("range=bytes=40000-"), std::string::npos) << log;
  bool toldRetry = false;
  // The retry text is shown only during the pause, which the suite sets to 20 ms. Drive polls
  // about once a millisecond and so has time to see it.
  for (const std::string& t : seen) toldRetry |= t.find("重试（第2次，共3次）") != std::string::npos;
  EXPECT_TRUE(toldRetry);
}

// Walks through the three comparisons in one destination: a first install of version 4, version 4
// again, which is accepted, and then version 3, which is refused with both numbers in the text.
TEST_F(DownCtrlLibrary, APackageIsNeverOlderThanWhatIsInstalledButMayBeTheSame)
{
  Publish(GoodEntries(), "demo", 4);
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  ASSERT_EQ(Start(m_server.Port()), 0);
  std::string text;
  ASSERT_EQ(Drive(text), 100) << text;
  EXPECT_EQ(ReadText(m_dest + "/" + kVersionFile), "package demo\nversion 4\n");
  ASSERT_EQ(Start(m_server.Port()), 0);  // the same version again: a repair
  ASSERT_EQ(Drive(text), 100) << text;
  // The server reads the site folder on request, so publishing while it runs is enough to replace
  // the package.
  Publish(GoodEntries(), "demo", 3);
  ASSERT_EQ(Start(m_server.Port()), 0);
  EXPECT_EQ(Drive(text), -1);
  EXPECT_NE(text.find("版本（3）比已安装的版本（4）旧"), std::string::npos) << text;
}

// Links planted in the work folder are never followed, and a victim outside stays as it was.
TEST_F(DownCtrlLibrary, PlantedLinksInTheWorkFolderAreNotFollowed)
{
  std::string work = m_tmp / "games/.demo.hgupdate";
  // The folder must be private to its owner, or the job would refuse it outright and the links
  // inside would not be put to the test.
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  // The victim exists, so a write through one of the links would change its content and be caught
  // by the comparison at the end.
  WriteText(m_tmp / "victim.txt", "victim");
  for (const char* name : {"demo.tar.gz.part", "demo.tar.gz.part.lastmod", "journal", "lock"})
    ASSERT_EQ(symlink((m_tmp / "victim.txt").c_str(), (work + "/" + name).c_str()), 0);
  Publish(GoodEntries());
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  ASSERT_EQ(Start(m_server.Port()), 0) << s_info();
  std::string text;
  ASSERT_EQ(Drive(text), 100) << text;
  EXPECT_EQ(ReadText(m_tmp / "victim.txt"), "victim");
  EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "new demo");
}

TEST_F(DownCtrlLibrary, PlantedJournalLinesOutsideTheDestinationAreNotReplayed)
{
  std::string work = m_tmp / "games/.demo.hgupdate";
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  WriteText(m_tmp / "victim.txt", "victim");
  WriteText(m_tmp / "elsewhere/victim2.txt", "victim2");
  // "sub" inside the destination leads outside through a link.
  ASSERT_EQ(symlink((m_tmp / "elsewhere").c_str(), (m_dest + "/sub").c_str()), 0);
  WriteText(work + "/journal", "N ../../victim.txt\nN " + (m_tmp / "victim.txt") + "\nN sub/victim2.txt\nD ../elsewhere\n"
                               "N ./demo.txt\nN save.dat\n");
  ASSERT_EQ(Start(9), 0) << s_info();  // the roll-back runs here
  EXPECT_EQ(ReadText(m_tmp / "victim.txt"), "victim");
  EXPECT_EQ(ReadText(m_tmp / "elsewhere/victim2.txt"), "victim2");
  EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "old demo");  // "./demo.txt" is not how a journal names it
  EXPECT_EQ(ReadText(m_dest + "/save.dat"), "player data");  // no install of this journal made it
  // Names without identities: the journal waits for a package that could tell its files.
  EXPECT_TRUE(PathExists(work + "/journal"));
  Publish(GoodEntries());
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  ASSERT_EQ(Start(m_server.Port()), 0) << s_info();
  std::string text;
  ASSERT_EQ(Drive(text), 100) << text;
  EXPECT_EQ(ReadText(m_tmp / "victim.txt"), "victim");
  EXPECT_EQ(ReadText(m_tmp / "elsewhere/victim2.txt"), "victim2");
  EXPECT_EQ(ReadText(m_dest + "/save.dat"), "player data");
  EXPECT_FALSE(PathExists(work + "/journal"));
}

// An install the previous component was cut off in, after its first new file: the next start
// takes that file out again (it is the package's), so a failing install leaves all old.
TEST_F(DownCtrlLibrary, AnInstallThePreviousComponentWasCutOffInIsRolledBackFully)
{
  std::vector<PackEntry> entries = GoodEntries();
  entries.push_back({PackEntry::File, "z", "a file where the player has a folder"});
  Publish(entries);
  WriteText(m_dest + "/z/inside", "folder");
  // What the previous component left: the verified archive, the stage, an old-form journal.
  std::string work = m_tmp / "games/.demo.hgupdate";
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  std::string manifest = ReadText(m_site + "/demo.manifest");
  size_t at = manifest.find("sha256 ");
  ASSERT_NE(at, std::string::npos);
  WriteText(work + "/demo.tar.gz.part", ReadText(m_site + "/demo.tar.gz"));
  WriteText(work + "/demo.tar.gz.part.lastmod", manifest.substr(at + 7, 64) + "\n\n");
  WriteText(work + "/stage/demo.txt", "new demo");
  WriteText(m_dest + "/democlient", "#!/bin/sh\n");
  WriteText(work + "/journal", "N democlient\n");

  EXPECT_EQ(Start(9), 0);  // no server: the journal waits, nothing of it is lost
  std::string text;
  EXPECT_LT(Drive(text), 0);
  EXPECT_TRUE(PathExists(work + "/journal"));

  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  ASSERT_EQ(Start(m_server.Port()), 0) << s_info();
  EXPECT_LT(Drive(text), 0);
  EXPECT_NE(text.find("已恢复原有文件"), std::string::npos) << text;
  ExpectNothingInstalled();
  EXPECT_EQ(ReadText(m_dest + "/z/inside"), "folder");
  EXPECT_EQ(m_server.Log().find("GET /demo.tar.gz "), std::string::npos) << "the kept archive was fetched again";
}

TEST_F(DownCtrlLibrary, AWorkFolderOthersCouldSteerIsRefused)
{
  std::string work = m_tmp / "games/.demo.hgupdate";
  // Each function creates the work folder in a state that must be refused and returns whether it
  // managed to. The explicit chmod is needed because the umask would strip the write bits from
  // mkdir's mode.
  struct Case {
    const char* what;
    std::function<bool()> make;
  } cases[] = {
      {"writable by others", [&] { return mkdir(work.c_str(), 0777) == 0 && chmod(work.c_str(), 0777) == 0; }},
      {"a link", [&] { return MakeDirs(m_tmp / "w") && symlink((m_tmp / "w").c_str(), work.c_str()) == 0; }},
      {"owned by another user", [&] { return geteuid() == 0 && mkdir(work.c_str(), 0700) == 0 && chown(work.c_str(), 65534, 65534) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(work);
    if (!c.make()) {
      // Giving a folder to another user needs root, so only that row may be passed over; a set-up
      // failure in the other rows fails the test.
      if (geteuid() != 0 && std::string(c.what) == "owned by another user") continue;  // needs root to make
      FAIL() << "could not set up";
    }
    EXPECT_NE(Start(9), 0);
    std::string text = s_info() ? s_info() : "";
    EXPECT_NE(text.find("已拒绝使用"), std::string::npos) << text;
  }
  RemoveTree(work);
}

// The first job is left unfinished and keeps its lock. The second names the same folder through a
// link, and since the destination is resolved before the work folder is chosen, both meet at one
// lock and the second is turned away.
TEST(DownCtrlJob, ALinkToTheDestinationCannotRunASecondJob)
{
  TempDir tmp;
  WriteText(tmp / "games/demo/a.txt", "a");
  ASSERT_EQ(symlink((tmp / "games/demo").c_str(), (tmp / "alias").c_str()), 0);
  unsigned char none[QZ_PROXY_BLOCK_SIZE] = {};
  Job first, second;
  ASSERT_EQ(first.SetParams(0x0100007F, 9, "demo", testsupport::WinForm(tmp / "games/demo").c_str(), "", none), 0);
  EXPECT_NE(second.SetParams(0x0100007F, 9, "demo", testsupport::WinForm(tmp / "alias").c_str(), "", none), 0);
  std::string text;
  ASSERT_TRUE(second.Status(text));
  EXPECT_NE(text.find("另一个下载程序正在更新"), std::string::npos) << text;
}

// Killed at random moments of an install, then started again: the destination is all old
// (rolled back) or all new, never a mixture.
TEST_F(DownCtrlLibrary, AKilledInstallLeavesAllOldOrAllNew)
{
  const int kFiles = 120;
  std::vector<PackEntry> entries;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    snprintf(name, sizeof name, "f%03d.txt", i);
    WriteText(m_dest + "/" + name, "old");
    entries.push_back({PackEntry::File, name, "new"});
  }
  entries.push_back({PackEntry::File, "added.txt", "new"});
  Publish(entries);
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  // Sums up the destination in one word. "old" needs all 120 old files and neither the added file
  // nor the version file; "new" needs all 120 new files and both of these. Anything else, even a
  // complete set of files without its version, counts as mixed.
  auto state = [&]() {
    int olds = 0, news = 0;
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      snprintf(name, sizeof name, "f%03d.txt", i);
      std::string t = ReadText(m_dest + "/" + name);
      olds += t == "old";
      news += t == "new";
    }
    bool added = PathExists(m_dest + "/added.txt"), version = PathExists(m_dest + "/" + kVersionFile);
    if (olds == kFiles && !added && !version) return std::string("old");
    if (news == kFiles && added && version) return std::string("new");
    return Format("mixed: %d old, %d new, added %d, version %d", olds, news, int(added), int(version));
  };
  // The fixed seed repeats the same kill delays on each run, though where they fall in the install
  // still depends on scheduling.
  std::mt19937 rng(20261215);
  std::string journal = m_tmp / "games/.demo.hgupdate/journal";
  int rolledBack = 0, mixedSeen = 0;
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(run);
    pid_t pid = fork();
    if (pid == 0) {
      // Set in the child only. The delay stretches the install, so that a kill up to 300 ms after
      // its beginning has a good chance of landing inside it.
      setenv("HALLGATE_DOWN_STEP_DELAY_MS", "2", 1);
      int r = Start(m_server.Port());
      std::string text;
      if (r == 0) r = Drive(text);
      _exit(r == 100 ? 0 : 1);
    }
    // Once the install has begun, a random moment within it.
    int status = 0;
    // The journal's appearance marks the start of the install. The child may also finish between
    // two polls; then it is already reaped and pid becomes -1.
    for (int i = 0; i < 10000 && !PathExists(journal); ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        break;
      }
      usleep(1000);
    }
    // This test must stay in front of the kill: with pid -1, kill would signal every process the
    // user may reach.
    if (pid > 0) {
      usleep(std::uniform_int_distribution<int>(0, 300000)(rng));
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    // Two endings are acceptable: killed by the signal, or finished with success before the signal
    // came. An ordinary failure exit would mean the job itself went wrong.
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "the job failed";
    std::string half = state();
    mixedSeen += half.rfind("mixed", 0) == 0;
    // The next start finishes or undoes what the killed one left; then it lets the lock go.
    ASSERT_EQ(Start(9), 0) << s_info();
    // Port 0 is refused, which ends the job just set and frees the lock. The next round's child
    // could not start while this process still held it.
    Start(0);
    std::string now = state();
    EXPECT_TRUE(now == "old" || now == "new") << now;
    rolledBack += now == "old";
    // After a roll-back the old files are already there; only a completed install has to be
    // reversed by hand, including the two files that it added.
    if (now == "new") {  // back to the old files for the next run
      for (int i = 0; i < kFiles; ++i) {
        char name[32];
        snprintf(name, sizeof name, "f%03d.txt", i);
        WriteText(m_dest + "/" + name, "old");
      }
      unlink((m_dest + "/added.txt").c_str());
      unlink((m_dest + "/" + kVersionFile).c_str());
    }
  }
  // These two counts guard against an empty success: at least one kill must have left a mixture,
  // and at least one recovery must have gone back to the old files.
  EXPECT_GT(mixedSeen, 0) << "no kill fell inside an install";
  EXPECT_GT(rolledBack, 0);
  std::string text;
  ASSERT_EQ(Start(m_server.Port()), 0);
  ASSERT_EQ(Drive(text), 100) << text;
  EXPECT_EQ(state(), "new");
}

// The free space must hold the archive and its unpacked copy before a byte is fetched. A small
// file system of its own (a tmpfs in a private mount namespace: needs root) holds the work folder.
TEST_F(DownCtrlLibrary, TooLittleFreeSpaceIsToldBeforeDownloading)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a small file system of its own";
  Publish({{PackEntry::File, "zeros.bin", std::string(6 << 20, '\0')}});  // small archive, 6 MiB unpacked
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  std::string small = m_tmp / "small";
  MakeDirs(small);
  std::string text = RunJobInChild(small + "/demo", [&] {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") == 0;
  }, "<no tmpfs>");
  if (text == "<no tmpfs>") GTEST_SKIP() << "no private tmpfs here";
  EXPECT_EQ(text.rfind("-1 ", 0), 0u) << text;
  EXPECT_NE(text.find("磁盘空间不足"), std::string::npos) << text;
  EXPECT_EQ(m_server.Log().find("GET /demo.tar.gz"), std::string::npos) << "fetched all the same";
}

// A disk that something else fills while the package is fetched, or while it is unpacked: the
// player reads that the disk is full and how much the update needs, and what was fetched stays
// for the next start.
TEST_F(DownCtrlLibrary, ADiskThatFillsDuringTheUpdateSaysHowMuchIsNeeded)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a small file system of its own";
  std::mt19937 rng(3);
  std::string noise(3 << 20, '\0');
  for (char& c : noise) c = char(rng());  // does not compress: the download takes a while
  struct Case {
    const char* what;
    std::vector<PackEntry> entries;
    const char* fillWhen;  // in the work folder: the disk fills once this has appeared
    const char* kept;
  } cases[] = {
      {"downloading", {{PackEntry::File, "noise.bin", noise}}, "demo.tar.gz.part", "再次启动将继续下载"},
      {"unpacking", {{PackEntry::File, "zeros.bin", std::string(48 << 20, '\0')}}, "stage", "将直接安装而无需重新下载"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Publish(c.entries);
    ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path(), {"--rate", "1500000"}));
    std::string small = m_tmp / "small";
    MakeDirs(small);
    std::string text = RunJobInChild(small + "/demo", [&] {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64m") != 0)
        return false;
      // Room for the update when it starts; then another file takes the rest at once.
      std::string watched = small + "/.demo.hgupdate/" + c.fillWhen;
      std::thread([small, watched] {
        struct stat st;
        for (int i = 0; i < 20000 && !(stat(watched.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || st.st_size > 0)); ++i)
          usleep(200);
        int fd = open((small + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        // Most of it in one step (the update goes on writing meanwhile), the last bytes written.
        struct statvfs vfs;
        if (fd >= 0 && statvfs(small.c_str(), &vfs) == 0 && vfs.f_bavail > 64)
          (void)!fallocate(fd, 0, 0, off_t((vfs.f_bavail - 64) * vfs.f_frsize));
        std::string block(65536, 'x');
        while (fd >= 0 && pwrite(fd, block.data(), block.size(), lseek(fd, 0, SEEK_END)) > 0) {
        }
      }).detach();
      return true;
    }, "<no tmpfs>");
    if (text == "<no tmpfs>") GTEST_SKIP() << "no private tmpfs here";
    EXPECT_EQ(text.rfind("-1 ", 0), 0u) << text;
    EXPECT_NE(text.find("磁盘空间不足"), std::string::npos) << text;
    EXPECT_NE(text.find("更新需要"), std::string::npos) << text;
    EXPECT_NE(text.find("MB"), std::string::npos) << text;
    EXPECT_NE(text.find(c.kept), std::string::npos) << text;
  }
}

// A disk that fails while the package is unpacked (here: a file-size limit, as a full disk
// would) keeps the whole, verified archive: the next start installs it without fetching it.
TEST_F(DownCtrlLibrary, ADiskThatFailsWhileUnpackingKeepsTheArchive)
{
  Publish({{PackEntry::File, "zeros.bin", std::string(2 << 20, '\0')}, {PackEntry::File, "demo.txt", "new demo"}});
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  std::string text = RunJobInChild(m_dest, [] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {1 << 20, RLIM_INFINITY};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }, "<no limit>");
  EXPECT_EQ(text.rfind("-1 ", 0), 0u) << text;
  EXPECT_NE(text.find("已保留"), std::string::npos) << text;
  ExpectNothingInstalled();
  EXPECT_TRUE(PathExists(m_tmp / "games/.demo.hgupdate/demo.tar.gz.part"));
  EXPECT_FALSE(PathExists(m_tmp / "games/.demo.hgupdate/stage"));

  ASSERT_EQ(Start(m_server.Port()), 0) << s_info();
  ASSERT_EQ(Drive(text), 100) << text;
  EXPECT_EQ(ReadText(m_dest + "/demo.txt"), "new demo");
  EXPECT_EQ(ReadText(m_dest + "/zeros.bin").size(), size_t(2 << 20));
  const std::string log = m_server.Log();
  size_t first = log.find("GET /demo.tar.gz ");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("GET /demo.tar.gz ", first + 1), std::string::npos) << "fetched again:\n" << log;
}

// Two files of 5000 bytes unpack to exactly 10000. A limit of 9999 must fail and leave no stage
// folder behind, while 10000 must pass, so the limit itself is still allowed.
TEST(DownCtrlUnpack, NoMoreThanTheManifestSaysIsUnpacked)
{
  TempDir tmp;
  std::string err;
  ASSERT_TRUE(WriteTarGz(tmp / "p.tar.gz", {{PackEntry::File, "a", std::string(5000, 'a')}, {PackEntry::File, "b", std::string(5000, 'b')}}, err));
  int fd = open((tmp / "p.tar.gz").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(UnpackSafely(fd, tmp / "stage", 9999, err));
  EXPECT_NE(err.find("超过清单所写的大小"), std::string::npos) << err;
  EXPECT_FALSE(PathExists(tmp / "stage"));
  // The first attempt has already read from this descriptor, so the function has to go back to the
  // beginning by itself.
  EXPECT_TRUE(UnpackSafely(fd, tmp / "stage", 10000, err)) << err;  // from the same open file
  EXPECT_EQ(ReadText(tmp / "stage/b"), std::string(5000, 'b'));
  close(fd);
  // The version file's name is the install's own, as a file or as a folder.
  for (const std::string& name : {std::string(kVersionFile), std::string(kVersionFile) + "/x"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(WriteTarGz(tmp / "v.tar.gz", {{PackEntry::File, name, "package x\nversion 99\n"}}, err));
    fd = open((tmp / "v.tar.gz").c_str(), O_RDONLY);
    EXPECT_FALSE(UnpackSafely(fd, tmp / "stage", 10000, err));
    EXPECT_NE(err.find("保留的文件名"), std::string::npos) << err;
    close(fd);
  }
}

TEST(DownCtrlPacker, RefusesWhatClientsRefuseAndKeepsAnExistingKey)
{
  TempDir tmp;
  WriteText(tmp / "game/ok.txt", "ok");
  ASSERT_EQ(symlink("ok.txt", (tmp / "game/inside").c_str()), 0);
  std::vector<PackEntry> entries;
  std::string err;
  ASSERT_TRUE(CollectFolder(tmp / "game", entries, err)) << err;
  // The entries are the link "inside" and the file "ok.txt", in that order, which is why index 1
  // below is the file.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].source, tmp / "game/ok.txt");  // streamed from the file, not read into memory
  EXPECT_TRUE(entries[1].data.empty());
  ASSERT_EQ(symlink("/etc/passwd", (tmp / "game/abs").c_str()), 0);
  ASSERT_EQ(symlink("../../x", (tmp / "game/climb").c_str()), 0);
  ASSERT_EQ(mkfifo((tmp / "game/pipe").c_str(), 0644), 0);
  WriteText(tmp / "game/back\\slash", "x");
  WriteText(tmp / "game/" + kVersionFile, "package game\nversion 1\n");
  entries.clear();
  EXPECT_FALSE(CollectFolder(tmp / "game", entries, err));
  // One call has to report all five problems, not stop at the first. The " (" after the name ties
  // the match to an entry of the list and not to a chance occurrence of the word.
  for (const char* name : {"abs", "climb", "pipe", "back\\slash", kVersionFile})
    EXPECT_NE(err.find(std::string(name) + " ("), std::string::npos) << name << "\n" << err;

  // A manifest every client would refuse is not signed: a version beyond 19 digits.
  ASSERT_TRUE(WriteTarGz(tmp / "ok.tar.gz", {{PackEntry::File, "ok.txt", "ok"}}, err)) << err;
  Manifest m;
  unsigned char seed[32] = {1};
  // The largest 64-bit value has 20 digits and is refused at signing, with no file written. The 19
  // nines further down are the largest version that still passes, so both sides of the limit are
  // covered.
  ASSERT_TRUE(ManifestOfArchive(tmp / "ok.tar.gz", "ok", UINT64_MAX, m, err)) << err;
  EXPECT_FALSE(WriteSignedManifest(tmp / "ok.manifest", m, seed, err));
  EXPECT_NE(err.find("every client would refuse"), std::string::npos) << err;
  EXPECT_FALSE(PathExists(tmp / "ok.manifest"));
  m.version = 9999999999999999999u;
  EXPECT_TRUE(WriteSignedManifest(tmp / "ok.manifest", m, seed, err)) << err;

  ASSERT_TRUE(MakeKeyPair(tmp / "k", tmp / "k.pub", false, err)) << err;
  std::string key = ReadText(tmp / "k");
  // Without the force argument an existing key must stay byte for byte as it was, and the message
  // has to point to the option. With it the pair is replaced, and the new private key must still
  // be readable by its owner alone.
  EXPECT_FALSE(MakeKeyPair(tmp / "k", tmp / "k.pub", false, err));
  EXPECT_NE(err.find("--force"), std::string::npos) << err;
  EXPECT_EQ(ReadText(tmp / "k"), key);
  ASSERT_TRUE(MakeKeyPair(tmp / "k", tmp / "k.pub", true, err)) << err;
  EXPECT_NE(ReadText(tmp / "k"), key);
  struct stat st;
  ASSERT_EQ(stat((tmp / "k").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The optional wait: it returns at once while a text is unread, sleeps on a transfer that brings
// nothing, and a wake from another thread ends it (or the next one) at once.
TEST_F(DownCtrlLibrary, TheWaitSleepsOnAStalledTransferAndAWakeEndsIt)
{
  auto wait = reinterpret_cast<QzWaitWorkFn>(dlsym(s_lib, "WaitWork"));
  auto wake = reinterpret_cast<QzWakeWorkFn>(dlsym(s_lib, "WakeWork"));
  ASSERT_TRUE(wait && wake);
  // A server that takes the connection (the kernel's backlog) and never answers.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  ASSERT_EQ(Start(ntohs(sa.sin_port)), 0) << s_info();

  using Clock = std::chrono::steady_clock;
  auto timed = [&](int ms, int32_t* result) {
    auto t0 = Clock::now();
    *result = wait(ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  };
  int32_t r = 0;
  EXPECT_LT(timed(5000, &r), 1000);  // "正在连接…" is not read yet
  EXPECT_EQ(r, 1);
  int32_t done = 0, total = 0;
  ASSERT_EQ(s_run(&done, &total), 0);
  ASSERT_STREQ(s_info(), "正在连接…");
  // A second of rounds as the updater makes them: a few wakes for the transfer's own timers,
  // not a busy loop.
  int rounds = 0;
  for (auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::seconds(1); ++rounds) {
    s_run(&done, &total);
    s_info();
    auto left = std::chrono::seconds(1) - (Clock::now() - t0);
    wait(int(std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(left).count())));
  }
  EXPECT_LE(rounds, 8);

  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    wake();
  });
  EXPECT_LT(timed(5000, &r), 2000);
  EXPECT_EQ(r, 1);
  waker.join();
  wake();
  EXPECT_LT(timed(5000, &r), 1000);  // woken before it began
  close(listener);
}

// The component takes paths and GBK text from the platform's core, which stays free of the
// desktop: the library needs no GTK, GLib, Pango, cairo or WebKit.
TEST(DownCtrlLibraryFile, NeedsNoDesktopLibrary)
{
  // Standard error is joined to the output, so a missing tool or library shows up in the failure
  // text.
  FILE* p = popen("readelf -d " HG_DIST_DIR "/libQzDownCtrl.so 2>&1", "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  // These two checks come first because the absence tests below would pass on empty or failed
  // output.
  ASSERT_NE(out.find("NEEDED"), std::string::npos) << out;
  ASSERT_NE(out.find("libcurl"), std::string::npos) << out;
  // The opening bracket matches the way readelf prints library names, so each word counts only at
  // the start of a name and not somewhere in a path.
  for (const char* lib : {"gtk", "gdk", "glib", "gobject", "gio", "pango", "cairo", "webkit", "secret"})
    EXPECT_EQ(out.find(std::string("[lib") + lib), std::string::npos) << lib << "\n" << out;
}

}  // namespace
