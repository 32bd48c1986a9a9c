// Shared pieces of the shell tests: a temporary program folder with its own application-data
// folder, and a message-box hook that records every box.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "platform/msgbox.h"
#include "tests/common/thread_util.h"

// The texts are held as strings, so a record stays usable after the box call that passed the
// pointers has returned. The thread is the one the hook ran on, which need not be the one that
// asked for the box.
struct RecordedBox {
  HWND owner;
  std::string text, caption;
  UINT type;
  std::thread::id thread;
};

// The hook captures this object, so the recorder must outlive every thread that may still ask for
// a box. The destructor clears the hook instead of putting an earlier one back, so two recorders
// must not overlap.
class BoxRecorder {
public:
  explicit BoxRecorder(int answer = IDOK)
  {
    SetMessageBoxHook([this, answer](HWND owner, const char* text, const char* caption, UINT type) {
      std::lock_guard<std::mutex> g(m_lock);
      m_boxes.push_back({owner, text, caption, type, std::this_thread::get_id()});
      return answer;
    });
  }
  ~BoxRecorder() { SetMessageBoxHook(nullptr); }
  // Hands out a copy made under the lock, so a test can walk it while other threads still add
  // boxes.
  std::vector<RecordedBox> Boxes()
  {
    std::lock_guard<std::mutex> g(m_lock);
    return m_boxes;
  }
  size_t Count()
  {
    std::lock_guard<std::mutex> g(m_lock);
    return m_boxes.size();
  }

private:
  std::mutex m_lock;
  std::vector<RecordedBox> m_boxes;
};

// A fresh program folder (the working directory) and application-data folder, and a fresh log.
class TempProgramFolder {
public:
  TempProgramFolder()
  {
    // mkdtemp fills in the X's in place, so this has to be a writable array and not a string
    // literal.
    char tmpl[] = "/tmp/hg-shell-XXXXXX";
    m_root = mkdtemp(tmpl);
    std::filesystem::create_directories(m_root + "/prog");
    std::filesystem::create_directories(m_root + "/data");
    m_oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(m_root + "/prog");
    // Both variables are saved before they are overwritten below; the destructor depends on these
    // values.
    Save("XDG_DATA_HOME", m_oldXdg);
    Save("HOME", m_oldHome);
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    setenv("HOME", m_root.c_str(), 1);
    LogResetForTests();
  }
  ~TempProgramFolder()
  {
    LogResetForTests();
    // The working directory leaves the temporary folder before that folder is deleted.
    std::filesystem::current_path(m_oldCwd);
    Restore("XDG_DATA_HOME", m_oldXdg);
    Restore("HOME", m_oldHome);
    std::error_code ec;
    // Links are removed, not followed, so build resources linked into the program folder survive.
    // The error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_root, ec);
  }
  std::string Prog() const { return m_root + "/prog"; }
  std::string Data() const { return m_root + "/data"; }
  void Write(const std::string& name, const std::string& content) const
  {
    std::ofstream(Prog() + "/" + name, std::ios::binary) << content;
  }

private:
  // The flag tells an unset variable from an empty one, so Restore can unset it again instead of
  // leaving it empty.
  static void Save(const char* name, std::pair<bool, std::string>& slot)
  {
    const char* v = getenv(name);
    slot = {v != nullptr, v ? v : ""};
  }
  static void Restore(const char* name, const std::pair<bool, std::string>& slot)
  {
    if (slot.first)
      setenv(name, slot.second.c_str(), 1);
    else
      unsetenv(name);
  }
  std::string m_root;
  std::filesystem::path m_oldCwd;
  std::pair<bool, std::string> m_oldXdg, m_oldHome;
};

// A file that cannot be opened gives an empty list, so callers check the size before they index. A
// newline at the end of the file adds no empty last line.
inline std::vector<std::string> ReadLines(const std::string& path)
{
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}
