// Shared pieces of the session tests: screens with plain fields, a log in a temporary folder
// whose lines and notices the tests can read, and a clock the tests drive.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>
#include "base/log.h"
#include "lobby/session/main_thread.h"
#include "platform/secret_store.h"
#include "tests/core/test_folder.h"

using namespace lobby;

class FakeScreens : public SessionScreens {
public:
  struct Post {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };

  std::string account = "player01";
  std::string password = "123456";
  bool savePassword = false;
  bool filled = false;
  std::vector<std::string> infos;
  std::vector<BYTE> form;
  int forms = 0;
  int invalidations = 0;
  int ticks = 0;
  DWORD idleTicks = 0;  // what the layers say of the coming ticks (0: the next one changes something)
  DWORD skipped = 0;    // ticks left out, in all

  std::string GetAccountText() override { return account; }
  std::string GetPasswordText() override { return password; }
  bool GetSavePassword() override { return savePassword; }
  void SetLoginFields(const char* a, const char* p, bool save) override
  {
    account = a;
    password = p;
    savePassword = save;
    filled = true;
  }
  void SetInfoText(const char* text) override { infos.push_back(text); }
  void ShowCreateCharacterForm(const BYTE* packet, int length) override
  {
    form.assign(packet, packet + length);
    ++forms;
  }
  void InvalidateWindow() override { ++invalidations; }
  // What the layers do on a frame tick (the create-character dialog may save the account).
  std::function<void()> onTick;
  void TickRoot() override
  {
    ++ticks;
    if (onTick)
      onTick();
  }
  DWORD TicksUntilChange() override { return idleTicks; }
  void SkipTicks(DWORD n) override { skipped += n; }
  bool PostToWindow(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_posts.push_back({msg, wParam, lParam});
    return true;
  }
  std::vector<Post> Posts()
  {
    std::lock_guard<std::mutex> g(m_lock);
    return m_posts;
  }
  int CountPosts(UINT msg)
  {
    int n = 0;
    for (const Post& p : Posts())
      n += p.msg == msg;
    return n;
  }

private:
  std::mutex m_lock;
  std::vector<Post> m_posts;
};

// The log goes to a temporary folder; notices queue instead of showing boxes.
class LogCapture {
public:
  LogCapture()
  {
    LogResetForTests();
    LogSetFolder(m_folder.Win().c_str(), LogProfile::Lobby);
    LogOpen(0, false);
    LogSetDirectNotice(false);
  }
  ~LogCapture() { LogResetForTests(); }
  std::string Text() const { return m_folder.Read("LOG0.TXT"); }
  bool Has(const std::string& text) const { return Text().find(text) != std::string::npos; }
  // The waiting notices, without their time prefix, oldest first; the queue is emptied.
  std::vector<std::string> TakeNotices()
  {
    std::vector<std::string> out;
    std::string line;
    while (LogTakeNotice(line)) {
      // "QZGAME: " before the session thread runs, "HH:MM:SS:" after.
      size_t cut = line.compare(0, 8, "QZGAME: ") == 0 ? 8 : 9;
      out.push_back(line.size() >= cut ? line.substr(cut) : line);
    }
    return out;
  }

private:
  TestFolder m_folder;
};

using Notices = std::vector<std::string>;

// Readies a session for a test: no Secret Service, a fresh fallback count, a data folder inside
// folder, the fake screens and the test's clock, test mode on the loopback test server (on port
// when it is not 0), then the session's own preparation and key.
inline void PrepareTestSession(MainThread& session, const TestFolder& folder, std::string& data,
                               FakeScreens& screens, SessionClock clock, const char* homeAddress, int port = 0)
{
  SetSecretServiceAllowed(false);
  MainThread::ResetFallbackCount();
  folder.Write("data/.keep", "");
  WinPathFromNative(folder.Native() + "/data", data);
  session.SetScreens(&screens);
  session.SetClock(std::move(clock));
  session.SetFolders(folder.Win().c_str(), data.c_str());
  session.SetSite(DEFAULT_SITE_NAME, homeAddress);
  session.TestMode = 1;
  session.SetTestServer("127.0.0.1");
  if (port)
    session.SetPortOverride(port);
  session.Prepare();
  session.FetchSealKey();
}
