/*
 * Tests saving and loading the account record, and the key that seals its password. AccountFixture
 * joins a session to fake screens, a temporary folder and a log capture: a test writes Account.bin
 * or fills the screens, calls LoadAccount or SaveAccount, then checks the screens, the file bytes
 * and the log. Reset plays a program restart, with the files on disk carried over. The SealKey
 * tests call LoadSealKey directly. The bus address and the file size limit belong to the whole
 * process, so a test that changes them puts them back or runs in a child process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include "lobby/session/account_record.h"
#include "tests/session/session_fixture.h"

using namespace lobby;

namespace fs = std::filesystem;

namespace {

// The file holds the struct's memory image, so these 1124 bytes can be written as a file or
// compared with one, offset by offset.
std::string RecordBytes(const AccountRecord& rec)
{
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// Builds a record in the legacy form, where each password byte has its two halves swapped: 'a' is
// 0x61 and is stored as 0x16. The caller keeps both strings short enough for their fields, as
// nothing is cut here.
AccountRecord Legacy(const char* account, const char* password)
{
  AccountRecord rec{};
  // The fixed seed gives the same filler on each call. Nonzero, irregular bytes in the kept areas
  // let a test notice when a save clears or moves them.
  std::mt19937 random(7);
  for (BYTE& b : rec.byKeep1)
    b = BYTE(random());
  for (BYTE& b : rec.byKeep2)
    b = BYTE(random());
  strcpy(rec.szAccount, account);
  for (size_t i = 0; password[i]; ++i) {
    BYTE b = BYTE(password[i]);
    rec.szPassword[i] = char(BYTE(b << 4 | b >> 4));
  }
  return rec;
}

// Returns only the permission bits. A file that can't be examined gives 0, so a comparison with
// 0600 fails for a missing file too.
unsigned Mode(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A session whose user data folder is a temporary folder, with a key file there.
struct AccountFixture {
  explicit AccountFixture(const std::string& sub = "data")
  {
    // This comes before Reset, which fetches the key: with the secret service ruled out, the key
    // lands in the data folder, where the tests can read it.
    SetSecretServiceAllowed(false);
    fs::create_directories(fs::path(folder.Native()) / sub);
    dataNative = folder.Native() + "/" + sub;
    WinPathFromNative(dataNative, dataWin);
    Reset();
  }
  // A fresh session, as at the next start of the program.
  void Reset()
  {
    // The screens are emptied as well, so what a test finds in them after a load came from the
    // file. The folders are set before FetchSealKey because the key file is kept in the data
    // folder; the second and later calls find the key made by the first.
    session = std::make_unique<MainThread>();
    screens.account.clear();
    screens.password.clear();
    screens.savePassword = false;
    screens.filled = false;
    session->SetScreens(&screens);
    session->SetFolders(folder.Win().c_str(), dataWin.c_str());
    session->FetchSealKey();
  }
  void WriteRecord(const AccountRecord& rec) { folder.Write(Rel("Account.bin"), RecordBytes(rec)); }
  // TestFolder takes names relative to its root, so with the default folder "Account.bin" becomes
  // "data/Account.bin".
  std::string Rel(const std::string& name) const { return fs::relative(dataNative + "/" + name, folder.Native()).string(); }
  std::string ReadFile(const std::string& name) const { return folder.Read(Rel(name)); }

  // Members are destroyed from the last to the first: the session goes before the screens it was
  // given a pointer to, and the log capture goes last.
  LogCapture log;
  TestFolder folder;
  std::string dataNative, dataWin;
  FakeScreens screens;
  std::unique_ptr<MainThread> session;
};

}  // namespace

// Runs one session folder through good, short, damaged and foreign records. A refused record must
// leave the dialog untouched and say why in the log; an accepted one fills it, whichever of the
// two password forms it uses.
TEST(SavedAccount, LoadFillsTheDialogOnlyFromAGoodRecord)
{
  AccountFixture f;
  AccountRecord sealed = Legacy("sealer", "");
  ASSERT_TRUE(SealPassword(sealed, "s3cret!", [&] {
    // The key the session fetched: the key file it just made.
    static BYTE key[SEAL_KEY_SIZE];
    // The array is static because the lambda hands out a pointer to it that SealPassword reads
    // after the lambda has returned.
    std::string bytes = f.ReadFile(SEAL_KEY_FILE_NAME);
    memcpy(key, bytes.data(), SEAL_KEY_SIZE);
    return key;
  }()));
  AccountRecord damaged = sealed;
  // byKeep2 starts at offset 68 of the record, so this index is byte 30 of the sealed block. One
  // flipped bit must be enough for the seal to be refused.
  damaged.byKeep2[SEALED_BLOCK_OFFSET - 68 + 30] ^= 1;
  // Same account and password as the good sealed record, but sealed with a random key, so only the
  // key can be the cause of the refusal.
  AccountRecord otherUser = Legacy("sealer", "");
  BYTE otherKey[SEAL_KEY_SIZE];
  RandomBytes(otherKey, sizeof otherKey);
  ASSERT_TRUE(SealPassword(otherUser, "s3cret!", otherKey));
  AccountRecord noPassword = Legacy("player01", "");
  AccountRecord noAccount = Legacy("", "abc123");

  // The expected state after the load. A record without a password logs a successful read yet
  // fills nothing, while one without an account fills the password but leaves the save box clear.
  struct Case {
    const char* name;
    std::string content;  // empty: no file
    bool filled;
    std::string account, password;
    bool check;
    const char* logText;
  } cases[] = {
      {"missing file", "", false, "", "", false, "无法打开账号存盘文件"},
      {"one byte short", RecordBytes(Legacy("player01", "abc123")).substr(0, 1123), false, "", "", false,
       "无法读取账号存盘文件，读到1123字节，需要1124字节。"},
      {"account without password", RecordBytes(noPassword), false, "", "", false, "读取密码成功！"},
      {"legacy form", RecordBytes(Legacy("player01", "abc123")), true, "player01", "abc123", true, "读取密码成功！"},
      {"legacy form without account", RecordBytes(noAccount), true, "", "abc123", false, "读取密码成功！"},
      {"sealed form", RecordBytes(sealed), true, "sealer", "s3cret!", true, "读取密码成功！"},
      {"damaged seal", RecordBytes(damaged), false, "", "", false, "无法解开账号存盘文件中保存的密码"},
      {"sealed for another user", RecordBytes(otherUser), false, "", "", false, "无法解开账号存盘文件中保存的密码"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the case before must go first, or a case with no content would read that one.
    fs::remove(f.dataNative + "/Account.bin");
    if (!c.content.empty())
      f.folder.Write(f.Rel("Account.bin"), c.content);
    // Empties the dialog between cases but leaves the key file alone, so the record sealed before
    // the loop can still be opened.
    f.Reset();
    f.session->LoadAccount();
    EXPECT_EQ(f.screens.filled, c.filled);
    EXPECT_EQ(f.screens.account, c.account);
    EXPECT_EQ(f.screens.password, c.password);
    EXPECT_EQ(f.screens.savePassword, c.check);
    EXPECT_TRUE(f.log.Has(c.logText));
  }
  // The capture has run through all the cases by now, so neither password may have been logged by
  // a good load or a refused one.
  EXPECT_FALSE(f.log.Has("s3cret!"));
  EXPECT_FALSE(f.log.Has("abc123"));
}

// Saves over a legacy record and checks the file region by region, then reloads it, then saves
// with the box cleared.
TEST(SavedAccount, SaveSealsKeepsForeignBytesAndRoundTrips)
{
  AccountFixture f;
  AccountRecord old = Legacy("someone", "oldpass");
  f.WriteRecord(old);
  f.session->LoadAccount();
  f.screens.account = "player01";
  f.screens.password = "n3wPassword";
  f.screens.savePassword = true;
  f.session->SaveAccount();

  std::string saved = f.ReadFile("Account.bin");
  ASSERT_EQ(saved.size(), 1124u);
  EXPECT_EQ(Mode(f.dataNative + "/Account.bin"), 0600u);
  EXPECT_EQ(Mode(f.dataNative + "/" + SEAL_KEY_FILE_NAME), 0600u);
  std::string before = RecordBytes(old);
  // Bytes 0 to 33 and those from 68 up to the sealed block are not the session's own and must
  // survive; the account and password fields lie between them.
  EXPECT_EQ(saved.substr(0, 34), before.substr(0, 34));
  EXPECT_EQ(saved.substr(68, SEALED_BLOCK_OFFSET - 68), before.substr(68, SEALED_BLOCK_OFFSET - 68));
  // The sealed block is its tag, the overhead of the seal and 17 sealed bytes. What follows it
  // must still be the old filler.
  const size_t sealedEnd = SEALED_BLOCK_OFFSET + sizeof SEALED_BLOCK_TAG + SEAL_OVERHEAD + 17;
  EXPECT_EQ(saved.substr(sealedEnd), before.substr(sealedEnd));  // the bytes behind the sealed block too
  // The explicit length 9 takes in the zero after the eight letters, so the terminator is compared
  // as well.
  EXPECT_EQ(saved.substr(34, 9), std::string("player01\0", 9));
  EXPECT_EQ(saved.find("n3wPassword"), std::string::npos);
  AccountRecord rec;
  memcpy(&rec, saved.data(), sizeof rec);
  EXPECT_EQ(GetPasswordForm(rec), PasswordForm::Sealed);
  EXPECT_TRUE(f.log.Has("保存密码成功！"));
  EXPECT_TRUE(f.log.Has("保存密码所用的密钥保存在密钥文件"));  // the log says where the key is kept
  EXPECT_FALSE(f.log.Has("n3wPassword"));
  for (const auto& entry : fs::directory_iterator(f.dataNative))  // no temporary file left behind
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

  // The restart empties the screens, so the values checked next can only come from unsealing the
  // saved file.
  f.Reset();
  f.session->LoadAccount();
  EXPECT_EQ(f.screens.account, "player01");
  EXPECT_EQ(f.screens.password, "n3wPassword");
  EXPECT_TRUE(f.screens.savePassword);

  // Cleared box: the whole record is forgotten, the account name too.
  f.screens.savePassword = false;
  f.session->SaveAccount();
  // The file is kept at full size but zeroed throughout, which takes the filler and the sealed
  // block with it.
  EXPECT_EQ(f.ReadFile("Account.bin"), std::string(1124, '\0'));
  f.Reset();
  f.session->LoadAccount();
  EXPECT_FALSE(f.screens.filled);
}

// Twenty characters go in and sixteen come back for both fields. No record exists beforehand, so
// this also covers a save that starts from nothing.
TEST(SavedAccount, FieldsAreCutToSixteenBytes)
{
  AccountFixture f;
  f.screens.account = std::string(20, 'a');
  f.screens.password = std::string(20, 'p');
  f.screens.savePassword = true;
  f.session->SaveAccount();
  f.Reset();
  f.session->LoadAccount();
  EXPECT_EQ(f.screens.account, std::string(16, 'a'));
  EXPECT_EQ(f.screens.password, std::string(16, 'p'));
}

// The copy is written only when the data path contains the matched folder name. The first block
// saves inside such a tree and expects an identical, equally private copy; the second saves
// elsewhere and expects none.
TEST(SavedAccount, SecondCopyOnlyInTheVantorGamesTree)
{
  {
    AccountFixture f("appdata/VantorGames/ZXHallGate");
    fs::create_directories(f.folder.Native() + "/appdata/QzGame/HallGate");
    f.screens.account = "player01";
    f.screens.password = "123456";
    f.screens.savePassword = true;
    f.session->SaveAccount();
    std::string copy = f.folder.Read("appdata/QzGame/HallGate/AccountX.bin");
    EXPECT_EQ(copy.size(), 1124u);
    EXPECT_EQ(copy, f.ReadFile("Account.bin"));
    EXPECT_EQ(Mode(f.folder.Native() + "/appdata/QzGame/HallGate/AccountX.bin"), 0600u);
  }
  {
    AccountFixture f("program");
    // Account and password stay empty here, and Account.bin must be written all the same.
    f.screens.savePassword = true;
    f.session->SaveAccount();
    EXPECT_TRUE(fs::exists(f.dataNative + "/Account.bin"));
    EXPECT_FALSE(fs::exists(f.folder.Native() + "/QzGame"));
  }
  // The word is matched in any letter case, on character boundaries only.
  EXPECT_EQ(AccountCopyPath("\\home\\a\\vantorGAMES\\ZXHallGate\\Account.bin"), "\\home\\a\\QzGame\\HallGate\\AccountX.bin");
  // An empty result means that no copy is to be made.
  EXPECT_EQ(AccountCopyPath("\\home\\a\\ZXHallGate\\Account.bin"), "");
  EXPECT_EQ(AccountCopyPath("\\home\\\x81vantorgames\\Account.bin"), "");  // 'v' is a trail byte there
}

// A record of 1124 bytes can't fit under a 100-byte limit, so the second save breaks off in the
// middle. The first record must still be there byte for byte, which rules out writing over it in
// place.
TEST(SavedAccount, FailedSaveKeepsThePreviousFile)
{
  AccountFixture f;
  f.screens.account = "player01";
  f.screens.password = "123456";
  f.screens.savePassword = true;
  f.session->SaveAccount();
  std::string previous = f.ReadFile("Account.bin");
  ASSERT_EQ(previous.size(), 1124u);

  // Files may not grow past 100 bytes meanwhile: the write of the new record fails half-way.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // SIGXFSZ ends the process by default when a write goes past the limit. With the signal ignored,
  // the write reports an error instead, which is the path under test.
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  f.screens.account = "another";
  f.session->SaveAccount();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(f.ReadFile("Account.bin"), previous);
  f.Reset();
  f.session->LoadAccount();
  // The name from the first save, not "another", shows that the old record is still readable and
  // not merely present.
  EXPECT_EQ(f.screens.account, "player01");

  // (The log could not grow either, so its line is checked with a folder that is gone.)
  f.session->SetFolders(f.folder.Win().c_str(), (f.dataWin + "\\gone").c_str());
  f.session->SaveAccount();
  EXPECT_TRUE(f.log.Has("无法打开账号存盘文件，保存密码失败！"));
}

// The first call makes a key and the second must return the same one, or passwords sealed earlier
// could no longer be opened. A file of the wrong size, here five bytes, is replaced by a whole new
// key with the same private mode.
TEST(SealKey, KeyFileIsPrivateStableAndReplacedWhenDamaged)
{
  SetSecretServiceAllowed(false);
  TestFolder folder;
  BYTE first[SEAL_KEY_SIZE], again[SEAL_KEY_SIZE];
  std::string file;
  ASSERT_EQ(LoadSealKey(folder.Win().c_str(), first, &file), SealKeyStore::KeyFile);
  // The path is reported in its Windows form, like the folder that was passed in.
  EXPECT_EQ(file, folder.Win() + "\\" + SEAL_KEY_FILE_NAME);
  EXPECT_EQ(Mode(folder.Native() + "/" + SEAL_KEY_FILE_NAME), 0600u);
  ASSERT_EQ(LoadSealKey(folder.Win().c_str(), again, nullptr), SealKeyStore::KeyFile);
  EXPECT_EQ(memcmp(first, again, SEAL_KEY_SIZE), 0);

  folder.Write(SEAL_KEY_FILE_NAME, "short");
  ASSERT_EQ(LoadSealKey(folder.Win().c_str(), again, nullptr), SealKeyStore::KeyFile);
  EXPECT_EQ(folder.Read(SEAL_KEY_FILE_NAME).size(), SEAL_KEY_SIZE);
  EXPECT_EQ(Mode(folder.Native() + "/" + SEAL_KEY_FILE_NAME), 0600u);

  // No folder to keep a key in: no key, and the session says so.
  EXPECT_EQ(LoadSealKey("\\nonexistent\\folder", again, nullptr), SealKeyStore::None);
}

// A session bus without any Secret Service on it: the key goes to the key file, without hanging.
TEST(SealKey, SessionBusWithoutSecretServiceUsesTheKeyFile)
{
  if (!fs::exists("/usr/bin/dbus-daemon"))
    GTEST_SKIP() << "no dbus-daemon";
  TestFolder folder;
  std::string bus = folder.Native() + "/bus";
  // The daemon puts itself in the background, so the command returns while the bus runs on. Its
  // process number goes to a file because it is needed to end it.
  std::string start = "dbus-daemon --session --fork --print-pid --address=unix:path=" + bus + " > " + folder.Native() + "/pid";
  ASSERT_EQ(std::system(start.c_str()), 0);
  std::string pid = folder.Read("pid");
  const char* oldAddress = getenv("DBUS_SESSION_BUS_ADDRESS");
  // The text is copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = oldAddress ? oldAddress : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
  SetSecretServiceAllowed(true);

  BYTE key[SEAL_KEY_SIZE];
  EXPECT_EQ(LoadSealKey(folder.Win().c_str(), key, nullptr), SealKeyStore::KeyFile);
  EXPECT_EQ(folder.Read(SEAL_KEY_FILE_NAME).size(), SEAL_KEY_SIZE);

  SetSecretServiceAllowed(false);
  // A variable that was unset must be unset again; setting it to an empty string would not be the
  // same state for later tests.
  if (oldAddress)
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::system(("kill " + pid).c_str());
}

TEST(SavedAccount, LoadNeverOverwritesWhatThePlayerTyped)
{
  // The key may come late (a slow key store): the player has started typing by then.
  struct Case {
    const char* name;
    std::string typedAccount, typedPassword;
    std::string account, password;  // the dialog afterwards
    bool check;
  } cases[] = {
      {"nothing typed: filled", "", "", "player01", "abc123", true},
      {"the saved name typed: its password added", "player01", "", "player01", "abc123", true},
      {"another name typed", "other", "", "other", "", false},
      {"a password typed", "", "typed1", "", "typed1", false},
      {"both typed", "other", "typed1", "other", "typed1", false},
  };
  // Each case gets its own fixture. The typed text is put in after construction, since Reset
  // clears the screens, and before LoadAccount, which must respect it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountFixture f;
    f.WriteRecord(Legacy("player01", "abc123"));
    f.screens.account = c.typedAccount;
    f.screens.password = c.typedPassword;
    f.session->LoadAccount();
    EXPECT_EQ(f.screens.account, c.account);
    EXPECT_EQ(f.screens.password, c.password);
    EXPECT_EQ(f.screens.savePassword, c.check);
  }
}

// Checks the two failure messages: the file can't be opened, or only part of it is written. With
// the limit at 1000 the write stops there, and the message must give 1000 of 1124 bytes.
TEST(SavedAccount, FailedWritesSayWhatHappened)
{
  struct Case {
    const char* name;
    bool folderGone;
    rlim_t fileLimit;  // 0: none
    const char* logText;
  } cases[] = {
      {"no folder to write in", true, 0, "无法打开账号存盘文件，保存密码失败！"},
      {"the file may not grow past 1000 bytes", false, 1000, "无法写入账号存盘文件，写入1000字节，需要1124字节。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountFixture f;
    f.screens.account = "player01";
    f.screens.password = "123456";
    f.screens.savePassword = true;
    if (c.folderGone)
      f.session->SetFolders(f.folder.Win().c_str(), (f.dataWin + "\\gone").c_str());
    // The log is short yet, so its own lines still fit under the limit.
    ASSERT_LT(f.log.Text().size(), 700u);
    // As above, the signal must be ignored for the write to return short instead of ending the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    if (c.fileLimit) {
      rlimit small = old;
      small.rlim_cur = c.fileLimit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    f.session->SaveAccount();
    // The limit is lifted before the log is checked, so that later output of the test isn't cut
    // off.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(f.log.Has(c.logText)) << f.log.Text();
    EXPECT_FALSE(f.log.Has("保存密码成功！"));
  }
}

// The entry of the account being logged in keeps no copy of the password.
template <typename T>
concept KeepsAPassword = requires(T entry) { entry.password; };
// Checked when compiling: the concept holds if entry.password is a valid expression, so adding
// such a member to AccountEntry breaks the build.
static_assert(!KeepsAPassword<AccountEntry>);

// A key store that takes the connection and never answers (a locked keyring waiting for its
// prompt looks the same from here): the key file is used once the time limit has passed.
TEST(SealKey, AKeyStoreThatNeverAnswersGivesWayToTheKeyFile)
{
  // In this style the child starts the test program anew and runs this test up to the EXPECT_EXIT
  // statement, instead of going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestFolder folder;
  // The child listens but never accepts. The system still completes the connection, so the caller
  // connects and then waits for a reply that can't come. Exit code 0 needs the key file, the
  // timeout flag and a full-sized key together; 3 means the socket could not be set up, and the
  // alarm ends a hung child by signal. The environment changes stay in the child.
  EXPECT_EXIT(
      {
        alarm(20);  // a call without its limit hangs here for good
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string bus = folder.Native() + "/bus";
        strncpy(addr.sun_path, bus.c_str(), sizeof addr.sun_path - 1);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0)
          _exit(3);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
        SetSecretServiceAllowed(true);
        BYTE key[SEAL_KEY_SIZE];
        bool timedOut = false;
        SealKeyStore where = LoadSealKey(folder.Win().c_str(), key, nullptr, 300, &timedOut);
        bool keyFile = folder.Read(SEAL_KEY_FILE_NAME).size() == SEAL_KEY_SIZE;
        _exit(where == SealKeyStore::KeyFile && timedOut && keyFile ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
