// A picture manager working in a temporary folder that is the working folder for the test,
// with the log written there too.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../core/test_folder.h"
#include "base/log.h"
#include "media/media_io.h"
#include "media/pic_manager.h"
#include "platform/gbk.h"
#include "platform/image_codec.h"
#include "platform/path.h"

class MediaTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Must be taken before the folder changes, as TearDown returns to it.
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.Native());
    LogResetForTests();
    LogSetFolder(m_folder.Win().c_str());
    LogOpen(0, false);
    // InitManager succeeds once per process, and all tests of a run share one; without this reset
    // the ASSERT below would fail from the second test on.
    PicManager::ResetInitOnceForTests();
    ASSERT_TRUE(pm.InitManager(m_nMaxPics, m_nMaxAnis));
  }
  void TearDown() override
  {
    std::filesystem::current_path(m_previous);
    LogResetForTests();
  }

  // Files named in Windows form and GBK, as the programs name them.
  static std::string Native(const std::string& gbkRel)
  {
    // Converted before the slashes are replaced: the second byte of a GBK character can be 0x5C,
    // the code of '\', and replacing it first would break that character.
    std::string rel = GbkToUtf8(gbkRel);
    for (char& c : rel)
      if (c == '\\')
        c = '/';
    return rel;
  }
  void Write(const std::string& gbkRel, const std::string& content) const { m_folder.Write(Native(gbkRel), content); }
  std::string Read(const std::string& gbkRel) const { return m_folder.Read(Native(gbkRel)); }
  bool Exists(const std::string& gbkRel) const
  {
    return std::filesystem::exists(std::filesystem::path(m_folder.Native()) / Native(gbkRel));
  }
  void WritePng(const std::string& gbkRel, int w, int h, DWORD colour = 0xFF336699) const
  {
    std::vector<DWORD> pixels(size_t(w) * size_t(h), colour);
    std::vector<BYTE> png;
    // The stride is in bytes, four per pixel.
    ASSERT_TRUE(EncodePng(pixels.data(), w, h, w * 4, png));
    Write(gbkRel, std::string(png.begin(), png.end()));
  }
  std::string Log() const
  {
    std::vector<char> data;
    ReadWholeFile(LogCurrentPath().c_str(), data);
    return std::string(data.begin(), data.end());
  }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  TestFolder m_folder;
  // Passed on by SetUp, so a derived fixture can set other limits in its constructor.
  int m_nMaxPics = MAX_PIC_COUNT;
  int m_nMaxAnis = MAX_ANI_COUNT;
  std::filesystem::path m_previous;
  // Declared last and so destroyed first, while m_folder still exists.
  PicManager pm;
};

// Little-endian byte strings for hand-made binary files.
inline std::string U16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// The low half goes first: 0x00010002 gives 02 00 01 00.
inline std::string U32(unsigned v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// A stored picture record: the given fields, run-time bytes 0, name padded to 63 bytes.
inline std::string PicRecord(const std::string& name, unsigned w, unsigned h, int offX = 0, int offY = 0,
                             unsigned id = 0, unsigned group = 0)
{
  // Six 16-bit fields take bytes 0 to 11 and the run-time bytes 12 to 19, so the name starts at
  // 20. With the group in byte 83 a record has 84 bytes.
  std::string r = U16(id) + U16(w) + U16(h) + U16(0) + U16(unsigned(offX) & 0xFFFF) + U16(unsigned(offY) & 0xFFFF) +
                  std::string(8, '\0') + name;
  r.resize(83, '\0');
  r += char(group);
  return r;
}

// A stored sound record of 72 bytes: the type, the name padded to 63 bytes, the group in byte 65
// and six zero bytes.
inline std::string SndRecord(const std::string& name, unsigned type, unsigned group = 0)
{
  std::string r = U16(type) + name;
  r.resize(65, '\0');
  r += char(group);
  r += std::string(6, '\0');
  return r;
}
