// Reading the records the stand-in programs append to $HALLGATE_STANDIN_LOG.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../core/test_folder.h"

struct StandInRecord {
  std::string program, cwd;
  std::vector<std::string> args;
};

inline std::vector<StandInRecord> ReadStandInLog(const std::string& file)
{
  std::vector<StandInRecord> out;
  std::ifstream in(file, std::ios::binary);
  StandInRecord r;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("program=", 0) == 0)
      r.program = line.substr(8);
    else if (line.rfind("cwd=", 0) == 0)
      r.cwd = line.substr(4);
    else if (line.rfind("arg=", 0) == 0)
      r.args.push_back(line.substr(4));
    else if (line == "end")
      out.push_back(std::move(r)), r = StandInRecord();
  }
  return out;
}

// Waits up to ten seconds for the log to hold n records.
inline std::vector<StandInRecord> WaitForStandIns(const std::string& file, size_t n)
{
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<StandInRecord> r;
  while ((r = ReadStandInLog(file)).size() < n && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return r;
}

// Children of this process that have ended but were never reaped.
inline int ZombieChildren()
{
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "status");
    std::string line, state;
    int ppid = -1;
    while (std::getline(in, line)) {
      if (line.rfind("State:", 0) == 0)
        state = line;
      else if (line.rfind("PPid:", 0) == 0)
        ppid = std::stoi(line.substr(5));
    }
    if (ppid == getpid() && state.find('Z') != std::string::npos)
      ++n;
  }
  return n;
}

// Waits up to five seconds for every ended child to be reaped.
inline int ZombiesAfterAWhile()
{
  int n = 0;
  for (int i = 0; i < 250 && (n = ZombieChildren()) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return n;
}

// A test whose stand-in programs append their records to a log in a temporary folder and end
// at once.
class StandInTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_log = m_dir.Native() + "/standin.log";
    setenv("HALLGATE_STANDIN_LOG", m_log.c_str(), 1);
    setenv("HALLGATE_STANDIN_EXIT", "0", 1);
  }
  void TearDown() override
  {
    unsetenv("HALLGATE_STANDIN_LOG");
    unsetenv("HALLGATE_STANDIN_EXIT");
  }
  TestFolder m_dir;
  std::string m_log;
};
