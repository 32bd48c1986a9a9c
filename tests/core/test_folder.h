// A temporary folder for a test, removed afterwards.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/path.h"

class TestFolder {
public:
  TestFolder()
  {
    char tmpl[] = "/tmp/hgtestXXXXXX";
    m_native = mkdtemp(tmpl);
    WinPathFromNative(m_native, m_win);
  }
  ~TestFolder() { std::filesystem::remove_all(m_native); }
  const std::string& Native() const { return m_native; }
  const std::string& Win() const { return m_win; }
  // Writes a file at a native relative path (UTF-8), creating its folders.
  void Write(const std::string& rel, const std::string& content) const
  {
    std::filesystem::path p = std::filesystem::path(m_native) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string Read(const std::string& rel) const
  {
    std::ifstream f(std::filesystem::path(m_native) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

private:
  std::string m_native, m_win;
};
