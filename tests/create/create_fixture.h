// The create-character dialog's world: the program folder's real skin, one root layer of a fake
// 600 x 400 window whose presented frames are kept, the lobby's message box, and the dialog
// wired to plain fields and a clock the tests drive.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/back_layer.h"
#include "engine/edit_input_layer.h"
#include "engine/text_layer.h"
#include "engine/warn_msg_layer.h"
#include "lobby/screens/create_nickname_frame.h"

using namespace lobby;

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Bytes = std::vector<BYTE>;

constexpr int kWindowW = 600;
constexpr int kWindowH = 400;

// An addition-info message with the pairs in the order given (not sorted, unlike the writer).
Bytes FormPacket(const Pairs& pairs);

// Log lines written since the last call (GBK).
std::string TakeLog();

class CreateFrameTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The texts the message box showed since the last call; the box is closed with "确定" as the
  // player would, so the next message can show.
  std::vector<std::string> TakeMessages();
  std::string TakeMessage();
  void Ticks(int n = 1)
  {
    for (int i = 0; i < n; ++i)
      root->OnTick();
  }
  void ShowForm(const Pairs& pairs)
  {
    Bytes packet = FormPacket(pairs);
    frame->ShowForm(packet.data(), int(packet.size()));
  }
  // Types into a row's field as the player would (focus, then characters).
  void Type(int row, const std::string& text);
  // Enter in a row's field.
  void PressEnter(int row);
  // A left click at a window point.
  void Click(int x, int y);
  void ClickSubmit();
  DWORD WindowPixel(int x, int y) const { return m_window[size_t(y) * kWindowW + size_t(x)] & 0xFFFFFF; }
  // The presented window as a PNG under the build folder; its path.
  std::string SaveWindow(const char* name) const;

  std::unique_ptr<BackLayer> root;
  WarnMsgLayer* box = nullptr;
  CreateNickNameFrameLayer* frame = nullptr;

  // What the dialog sees and does through its environment.
  DWORD now = 7000000;
  std::string account = "renamer";
  std::string password = "123456";
  std::string site = "青枫游戏";
  int testMode = 1;
  std::vector<std::string> accountsSet;
  int saves = 0;
  int created = 0;

private:
  std::vector<DWORD> m_window;
};
