// The create-character dialog's form: rows from the server's pairs, their layout, what the
// player may submit, and forms that arrive damaged.
#include <gtest/gtest.h>

#include "engine/button_layer.h"
#include "engine/engine.h"
#include "lobby/protocol/addition_packet.h"
#include "lobby/protocol/protocol.h"
#include "tests/create/create_fixture.h"

namespace {

const char kAskToFill[] = "验证通过！您在青枫游戏中的账号信息不足，需要填写信息重新创建角色。";

struct Row {
  std::string key, label, field;
};

// Rows 0 .. rows.size() - 1 show exactly these; every other row is hidden.
void ExpectRows(CreateNickNameFrameLayer* frame, const std::vector<Row>& rows, const std::string& what)
{
  SCOPED_TRACE(what);
  ASSERT_GE(frame->GetRowCount(), int(rows.size()));
  for (int r = 0; r < frame->GetRowCount(); ++r) {
    const bool shown = r < int(rows.size());
    EXPECT_EQ(frame->RowLabel(r)->IsVisible(), shown) << r;
    EXPECT_EQ(frame->RowField(r)->IsVisible(), shown) << r;
    EXPECT_EQ(frame->RowBlock(r)->IsVisible(), shown) << r;
    if (!shown)
      continue;
    EXPECT_EQ(frame->RowKey(r), rows[size_t(r)].key) << r;
    EXPECT_EQ(frame->RowLabel(r)->GetText(), rows[size_t(r)].label) << r;
    EXPECT_EQ(std::string(frame->RowField(r)->GetText()), rows[size_t(r)].field) << r;
  }
}

TEST_F(CreateFrameTest, CreatedLikeTheLoginDialogsWindow)
{
  EXPECT_STREQ(frame->GetName(), "ZX棋牌创建游戏角色");
  EXPECT_EQ(frame->GetWidth(), kWindowW);
  EXPECT_EQ(frame->GetHeight(), kWindowH);
  EXPECT_EQ(frame->TitleLabel()->GetText(), "等待输入：");
  EXPECT_EQ(frame->TitleLabel()->X(), 40);
  EXPECT_EQ(frame->TitleLabel()->Y(), 50);
  EXPECT_EQ(frame->DescriptionLabel()->GetText(), "无");
  EXPECT_EQ(frame->DescriptionLabel()->Y(), 80);
  EXPECT_EQ(frame->CloseButton()->X(), 554);
  EXPECT_EQ(frame->CloseButton()->GetCommandId(), 2002);
  EXPECT_EQ(frame->SubmitButton()->GetCommandId(), 5);
  EXPECT_EQ(frame->GetRowCount(), 0);
  EXPECT_EQ(frame->GetState(), CreateNickNameFrameLayer::STATE_IDLE);
  EXPECT_EQ(frame->ServerPort(), 17777);
  testMode = 0;
  EXPECT_EQ(frame->ServerPort(), 27777);
}

TEST_F(CreateFrameTest, AMessageWhileAnotherDialogIsUpIsToldAfterIt)
{
  frame->ShowInWindowMessage("第一条");
  EXPECT_EQ(root->GetModalSlot(), static_cast<BaseLayer*>(box));
  EXPECT_EQ(box->Label()->GetText(), "第一条");
  // A form arriving meanwhile fills its rows; its message waits for the box, then a failure
  // after it, and a repeat of a waiting text is told once.
  ShowForm({{"昵称", ""}, {"账号", "abc"}});
  frame->ShowInWindowMessage("连接超时");
  frame->ShowInWindowMessage("连接超时");
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"第一条"});
  const std::vector<std::string> later[] = {{kAskToFill}, {"连接超时"}, {}};
  for (const auto& expected : later) {
    Ticks(1);
    EXPECT_EQ(TakeMessages(), expected);
  }
  EXPECT_EQ(frame->GetRowCount(), 2);
  // Nothing waits once the box is free.
  frame->ShowInWindowMessage("第二条");
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"第二条"});
  // Only a few wait: a flood from the server cannot grow the queue.
  frame->ShowInWindowMessage("开头");
  for (int i = 0; i < 100; ++i)
    frame->ShowInWindowMessage(("第" + std::to_string(i) + "条").c_str());
  int told = 0;
  for (int i = 0; i < 200; ++i) {
    told += int(TakeMessages().size());
    Ticks(1);
  }
  EXPECT_GT(told, 2);
  EXPECT_LE(told, 10);
}

TEST_F(CreateFrameTest, FormsShowOneRowPerPairInByteOrderOfTheKeys)
{
  const std::string thirty(30, 'a'), twentyNine(29, 'b');
  struct Case {
    const char* what;
    Pairs packet;
    std::string description;  // the label's text afterwards
    std::vector<Row> rows;
  };
  const Case cases[] = {
      // 账号 is D5 CB in GBK, 昵称 EA C7: the map's order, not the packet's.
      {"account and nickname",
       {{"昵称", ""}, {"账号", "abc"}, {"说明：", "some text"}},
       "some text",
       {{"账号", "账号：abc，请修改：", "abc"}, {"昵称", "请您补充填写“昵称”：", ""}}},
      {"a given nickname is asked for too",
       {{"昵称", "小青"}},
       "some text",
       {{"昵称", "昵称：小青，请修改：", "小青"}}},
      {"a value the field cannot hold leaves it empty",
       {{"账号", thirty}, {"昵称", twentyNine}},
       "some text",
       {{"账号", "账号：" + thirty + "，请修改：", ""}, {"昵称", "昵称：" + twentyNine + "，请修改：", twentyNine}}},
      {"upper-case keys before lower-case ones",
       {{"b", ""}, {"B", "1"}, {"a", ""}, {"说明：", "新的说明"}},
       "新的说明",
       {{"B", "B：1，请修改：", "1"}, {"a", "请您补充填写“a”：", ""}, {"b", "请您补充填写“b”：", ""}}},
  };
  for (const Case& c : cases) {
    ShowForm(c.packet);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{kAskToFill}) << c.what;
    EXPECT_EQ(frame->DescriptionLabel()->GetText(), c.description) << c.what;
    ExpectRows(frame, c.rows, c.what);
    EXPECT_EQ(g_Engine.focus, frame->RowField(0)) << c.what;
    EXPECT_EQ(frame->GetState(), CreateNickNameFrameLayer::STATE_IDLE) << c.what;
  }
  // Rows are made on demand and kept: three were the most any form needed.
  EXPECT_EQ(frame->GetRowCount(), 3);
  EXPECT_EQ(BYTE(frame->RowKey(0)[0]), 0x42);

  // A form of nothing but a description asks to fill in and leaves the rows as they were.
  ShowForm({{"说明：", "只有说明"}});
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{kAskToFill});
  EXPECT_EQ(frame->GetDescriptionText(), "只有说明");
  ExpectRows(frame, {{"B", "B：1，请修改：", "1"}, {"a", "请您补充填写“a”：", ""}, {"b", "请您补充填写“b”：", ""}},
             "description only");
}

TEST_F(CreateFrameTest, RowsShareTheSpaceAboveTheSubmitButton)
{
  Pairs five = {{"a1", ""}, {"a2", "x"}, {"a3", ""}, {"a4", ""}, {"a5", ""}, {"说明：", "请填写以下五项资料。"}};
  Pairs two = {{"昵称", ""}, {"账号", "renamer"}, {"说明：", "您的账号名称不合规定，请换一个账号名称并填写昵称。"}};
  for (const Pairs* form : {&five, &two}) {
    ShowForm(*form);
    TakeMessages();
    const int n = int(form->size()) - 1;
    ButtonLayer* submit = frame->SubmitButton();
    const int submitY = kWindowH - submit->GetHeight() - 32;
    EXPECT_EQ(submit->X(), (kWindowW - submit->GetWidth()) / 2);
    EXPECT_EQ(submit->Y(), submitY);
    const int first = frame->DescriptionLabel()->Y() + frame->DescriptionLabel()->GetHeight() + 32;
    const int step = (submitY - first) / n;
    for (int r = 0; r < n; ++r) {
      EXPECT_EQ(frame->RowLabel(r)->X(), 40);
      EXPECT_EQ(frame->RowLabel(r)->Y(), first + r * step) << r;
      EXPECT_EQ(frame->RowField(r)->X(), kWindowW / 2 + 20);
      EXPECT_EQ(frame->RowField(r)->Y(), first + r * step) << r;
      EXPECT_EQ(frame->RowBlock(r)->X(), kWindowW / 2 + 20);
      EXPECT_EQ(frame->RowBlock(r)->Y(), first + r * step) << r;
    }
    // The last row stays clear of the button.
    EXPECT_LE(frame->RowField(n - 1)->Y() + 20, submitY);

    Ticks(2);
    SaveWindow(n == 5 ? "create_5rows.png" : "create_2rows.png");
    // Each field sits on its white block; the title is drawn in blue, the description in red.
    for (int r = 0; r < n; ++r)
      EXPECT_EQ(WindowPixel(kWindowW / 2 + 20 + 195, frame->RowField(r)->Y() + 10), 0xFFFFFFu) << r;
    auto strongly = [](DWORD p, int shift) {
      const int c = int(p >> shift) & 0xFF, rest = (int(p) & 0xFFFFFF & ~(0xFF << shift));
      return c > 160 && (rest & 0xFF) < 120 && ((rest >> 8) & 0xFF) < 120 && ((rest >> 16) & 0xFF) < 120;
    };
    int blue = 0, red = 0;
    for (int y = 50; y < 66; ++y)
      for (int x = 40; x < 200; ++x)
        blue += strongly(WindowPixel(x, y), 0);
    for (int y = 80; y < 96; ++y)
      for (int x = 40; x < 200; ++x)
        red += strongly(WindowPixel(x, y), 16);
    EXPECT_GT(blue, 20);
    EXPECT_GT(red, 20);
  }
  // The message box over the dialog, as the player sees it after a refused entry.
  Type(0, "x");
  PressEnter(0);
  Ticks(2);
  SaveWindow("create_message.png");
  EXPECT_EQ(TakeMessage(), "“账号”字数太少，请重新填写。");
}

// Whatever the server sends, the shown rows and the submit button stay inside the dialog, apart
// from each other and below the description, and the submit button can be clicked.
TEST_F(CreateFrameTest, AnyFormKeepsItsRowsAndTheSubmitButtonInTheDialog)
{
  auto rows = [](int n, const std::string& keyTail = "") {
    Pairs p;
    for (int i = 0; i < n; ++i)
      p.push_back({"项" + std::to_string(100000 + i) + keyTail, i % 2 ? "值" : ""});
    return p;
  };
  auto with = [](Pairs p, const std::string& description) {
    p.push_back({"说明：", description});
    return p;
  };
  std::string huge;
  while (huge.size() < 30000)
    huge += "本游戏的账号资料需要补充，请仔细阅读以下说明。";
  std::string broken;
  for (int i = 0; i < 400; ++i)
    broken += "\xB1\xFF\x80" "a\x81\x30";
  std::string controls;
  for (int i = 0; i < 300; ++i)
    controls += "\r\n\x1b[31m\x07\t";
  const std::string longKey(300, 'k');
  const int max = CreateNickNameFrameLayer::kMaxFormRows;
  const char kTooMany[] = "本对话框最多只能显示";

  struct Case {
    const char* what;
    Pairs form;
    int shown;  // -1: refused
  };
  const Case cases[] = {
      {"no rows, no description", {}, 0},
      {"no rows, a long description", with({}, huge), 0},
      {"one row, empty description", with(rows(1), ""), 1},
      {"one row, one line", with(rows(1), "请填写资料。"), 1},
      {"two rows, 30 000 bytes", with(rows(2), huge), 2},
      {"the most rows, 30 000 bytes", with(rows(max), huge), max},
      {"the most rows with long keys", with(rows(max, longKey), "请填写资料。"), max},
      {"two rows, broken GBK", with(rows(2, "\xB1"), broken), 2},
      {"the most rows, control characters", with(rows(max, "\x1b[2J"), controls), max},
      {"one row too many", with(rows(max + 1), "一行"), -1},
      // Thousands of rows after a very long description: the form that overflowed the layout
      // and used up the picture pool.
      {"thousands of rows", with(rows(3000), huge.substr(0, 20000)), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowForm(c.form);
    const std::vector<std::string> told = TakeMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].find(kTooMany) != std::string::npos, c.shown < 0) << told[0];
    EXPECT_LE(frame->GetRowCount(), max);

    StaticTextLayer* description = frame->DescriptionLabel();
    const int descriptionBottom = description->Y() + description->GetHeight();
    for (char ch : description->GetText())
      EXPECT_TRUE(BYTE(ch) >= 0x20 || ch == '\n') << int(BYTE(ch));
    ButtonLayer* submit = frame->SubmitButton();
    EXPECT_EQ(submit->IsVisible(), c.shown >= 0);
    EXPECT_GE(submit->Y(), descriptionBottom);
    EXPECT_LE(submit->Y() + submit->GetHeight(), kWindowH);

    const int n = std::max(c.shown, 0);
    // No hidden field keeps the keyboard.
    if (n == 0) {
      for (int r = 0; r < frame->GetRowCount(); ++r)
        EXPECT_NE(g_Engine.focus, frame->RowField(r)) << r;
    }
    int shown = 0;
    for (int r = 0; r < frame->GetRowCount(); ++r)
      shown += frame->RowField(r)->IsVisible() ? 1 : 0;
    EXPECT_EQ(shown, n);
    for (int r = 0; r < n; ++r) {
      SCOPED_TRACE(r);
      StaticTextLayer* label = frame->RowLabel(r);
      EditInputLayer* field = frame->RowField(r);
      ASSERT_TRUE(label->IsVisible() && field->IsVisible() && frame->RowBlock(r)->IsVisible());
      EXPECT_GE(field->Y(), descriptionBottom);
      EXPECT_LE(field->Y() + field->GetHeight(), submit->Y());
      EXPECT_LE(field->X() + field->GetWidth(), kWindowW);
      EXPECT_LE(label->X() + label->GetWidth(), kWindowW);
      for (char ch : label->GetText())
        EXPECT_GE(BYTE(ch), 0x20);
      // A row's label ends before the next row (or the button) begins.
      const int next = r + 1 < n ? frame->RowField(r + 1)->Y() : submit->Y();
      // (Wide sums: a broken layout must fail here, not overflow.)
      EXPECT_GE(int64_t(next) - field->Y(), field->GetHeight());
      EXPECT_LE(int64_t(label->Y()) + label->GetHeight(), next);
    }
    if (c.shown == max && c.form.back().second == huge) {
      Ticks(2);
      SaveWindow("create_most_rows.png");
    }
    if (n > 0) {
      // The submit button is reachable: a click checks the rows (the first is still empty).
      ClickSubmit();
      EXPECT_EQ(TakeMessages().size(), 1u);
      EXPECT_EQ(frame->GetState(), CreateNickNameFrameLayer::STATE_IDLE);
    }
  }
  // A form that fits again after a refused one is shown and can be sent.
  ShowForm({{"账号", "abc"}, {"说明：", "请换一个账号。"}});
  TakeMessages();
  EXPECT_TRUE(frame->SubmitButton()->IsVisible());
  Type(0, "abcd");
  ClickSubmit();
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
  EXPECT_EQ(frame->GetState(), CreateNickNameFrameLayer::STATE_CONNECTING);
}

TEST_F(CreateFrameTest, SubmitChecksTheShownRowsInOrder)
{
  ShowForm({{"账号", "renamer"}, {"昵称", ""}});
  TakeMessages();
  struct Case {
    std::string account, nickname;
    std::string message;  // empty: accepted and sent
  };
  const Case cases[] = {
      {"r", "小青", "“账号”字数太少，请重新填写。"},
      {"renamer", "小青", "“账号”不能和原来一样，请修改后重新提交。"},
      {"ab", "", "“昵称”字数太少，请重新填写。"},
      {"ab", "x", "“昵称”字数太少，请重新填写。"},
      {"renamer2", "小", ""},  // exactly two bytes
  };
  for (const Case& c : cases) {
    Type(0, c.account);
    Type(1, c.nickname);
    PressEnter(1);
    EXPECT_EQ(TakeMessage(), c.message) << c.account << "/" << c.nickname;
    EXPECT_EQ(frame->GetState(), c.message.empty() ? CreateNickNameFrameLayer::STATE_CONNECTING
                                                   : CreateNickNameFrameLayer::STATE_IDLE);
  }
  EXPECT_EQ(frame->GetNewAccountName(), "renamer2");
  EXPECT_EQ(frame->TitleLabel()->GetText(), "正在连接服务器...");
  EXPECT_FALSE(frame->SubmitButton()->IsVisible());

  // Typed text stops at 29 bytes, so the too-long check never fires for typing.
  ShowForm({{"昵称", "小青"}});
  TakeMessages();
  Type(0, std::string(31, 'n'));
  EXPECT_EQ(std::string(frame->RowField(0)->GetText()), std::string(29, 'n'));
  // The hidden second row (empty) is not checked; the given value is.
  Type(0, "小青");
  PressEnter(0);
  EXPECT_EQ(TakeMessage(), "“昵称”不能和原来一样，请修改后重新提交。");
  Type(0, "大青");
  PressEnter(0);
  EXPECT_EQ(TakeMessage(), "");
  std::string command;
  AdditionPairs sent;
  ASSERT_TRUE(ReadAddtionPacket(frame->RequestBytes(), CreateNickNameFrameLayer::kRequestBufferSize, command, sent));
  EXPECT_EQ(sent.count("账号"), 0u);
  EXPECT_EQ(sent["昵称"], "大青");
  EXPECT_EQ(frame->GetNewAccountName(), "");
}

TEST_F(CreateFrameTest, DamagedFormsShowTheRowsReadBeforeTheFault)
{
  const Bytes whole = FormPacket({{"A", ""}, {"B", "2"}, {"C", "xyz"}});
  Bytes keyWithoutValue = FormPacket({{"A", ""}, {"B", "2"}});
  keyWithoutValue.push_back('C');
  keyWithoutValue.push_back(0);
  WriteWord(keyWithoutValue.data() + 1, WORD(keyWithoutValue.size()));
  Bytes unterminated = whole;
  unterminated.back() = 'z';

  struct Case {
    const char* what;
    Bytes bytes;
    int length;
    std::vector<Row> rows;
    std::vector<std::string> messages;
  };
  const std::vector<Row> two = {{"A", "请您补充填写“A”：", ""}, {"B", "B：2，请修改：", "2"}};
  const Case cases[] = {
      {"cut inside the last value", whole, int(whole.size()) - 2, two, {kAskToFill}},
      {"a key without its value", keyWithoutValue, int(keyWithoutValue.size()), two, {kAskToFill}},
      // Nothing is read at all: the rows stay as the last form left them.
      {"not zero-terminated", unterminated, int(unterminated.size()), two, {kAskToFill}},
      {"two bytes", whole, 2, two, {kAskToFill}},
      {"shorter than its fixed part", FormPacket({}), 40, two, {kAskToFill}},
  };
  for (const Case& c : cases) {
    frame->ShowForm(c.bytes.data(), c.length);
    EXPECT_EQ(TakeMessages(), c.messages) << c.what;
    ExpectRows(frame, c.rows, c.what);
  }
  // Still usable: the rows shown can be filled in and sent.
  Type(0, "aa");
  Type(1, "bb");
  PressEnter(1);
  EXPECT_EQ(TakeMessage(), "");
  EXPECT_EQ(frame->GetState(), CreateNickNameFrameLayer::STATE_CONNECTING);
}

}  // namespace
