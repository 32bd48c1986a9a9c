// The create-character exchange: a scripted peer on loopback and a clock the test drives take the
// dialog through every state; the development server reads what it sends.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/button_layer.h"
#include "lobby/protocol/addition_packet.h"
#include "lobby/protocol/protocol.h"
#include "platform/gbk.h"
#include "tests/create/create_fixture.h"
#include "tests/net/loopback.h"
#include "tools/devserver/devserver.h"

namespace {

const char kContactTimeout[] = "连接超时，请稍候再试或与客服联系（客服QQ 10000）。";
const char kContactLost[] = "连接掉线，请稍候再试或与客服联系（客服QQ 10000）。";

Bytes UpdateInfo(const std::string& text)
{
  Bytes b(UPDATE_INFO_SIZE, 0);
  b[0] = PROTOCOL_UPDATE_INFO;
  memcpy(b.data() + 2, text.data(), text.size());
  return b;
}

AdditionPairs Decode(const Bytes& request, std::string* command = nullptr)
{
  std::string cmd;
  AdditionPairs pairs;
  EXPECT_TRUE(ReadAddtionPacket(request.data(), int(request.size()), cmd, pairs));
  if (command)
    *command = cmd;
  return pairs;
}

class CreateExchangeTest : public CreateFrameTest {
protected:
  void SetUp() override
  {
    CreateFrameTest::SetUp();
    frame->Env().portOverride = peer.Port();
  }
  int State() const { return frame->GetState(); }
  // Ticks (the clock stands still) until done, for at most about three seconds.
  template <typename F>
  bool TickUntil(F done)
  {
    return WaitFor([&] {
      Ticks(1);
      return done();
    });
  }
  void FillForm()
  {
    ShowForm({{"账号", "renamer"}, {"昵称", ""}, {"说明：", "请换一个账号名称并填写昵称。"}});
    TakeMessages();
    Type(0, "newname");
    Type(1, "小青");
  }
  // From a sent request (state 1) to the request read by the peer (state 2).
  Bytes UpToReply()
  {
    EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_CONNECTING);
    EXPECT_TRUE(peer.Accept());
    EXPECT_TRUE(TickUntil([&] { return State() == CreateNickNameFrameLayer::STATE_WAITING; }));
    EXPECT_EQ(frame->TitleLabel()->GetText(), "创建请求已发送，请稍候...");
    EXPECT_FALSE(frame->SubmitButton()->IsVisible());
    Bytes header, rest;
    // Nothing read is a failure of the test, not a crash of it.
    if (!peer.Read(3, header) || ReadWord(header.data() + 1) < 3) {
      ADD_FAILURE() << "no request reached the peer";
      return Bytes(PACKETLEN_ADDITION_INFO, 0);
    }
    EXPECT_TRUE(peer.Read(size_t(ReadWord(header.data() + 1)) - 3, rest));
    header.insert(header.end(), rest.begin(), rest.end());
    return header;
  }

  ScriptedPeer peer;
};

TEST_F(CreateExchangeTest, EveryAnswerOfTheServerEndsInItsState)
{
  enum Action { Silent, Close, OtherId, UnknownByte, NoLength, Refuse, RefuseWithControls, Accept, AcceptAndMore };
  struct Case {
    const char* what;
    Action action;
    int state;
    std::string message;  // the box's text, empty for none
    std::string title;    // empty: the title stays "创建请求已发送，请稍候..."
    bool created;
  };
  const Case cases[] = {
      {"never answers", Silent, 3, kContactTimeout, "创建角色时超时，请稍候再试。", false},
      {"closes at once", Close, 3, kContactLost, "创建角色时掉线，请稍候再试。", false},
      {"answers with another id", OtherId, 0, "创建角色时数据错误。", "", false},
      {"answers with an unknown id", UnknownByte, 0, "创建角色时数据错误。", "", false},
      // A message whose length field frames nothing is bad data too, not a lost connection.
      {"answers with a length of 1", NoLength, 0, "创建角色时数据错误。", "", false},
      {"refuses", Refuse, 0, "账号“newname”已被使用，请换一个。", "", false},
      {"refuses with control bytes", RefuseWithControls, 0, "已被使用\\x0D\n\\x1B[2J请换一个。", "", false},
      {"accepts", Accept, 0, "", "", true},
      {"accepts and sends more", AcceptAndMore, 0, "", "", true},
  };
  FillForm();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int createdBefore = created;
    // Enter sends in every state, also after a failure.
    PressEnter(1);
    Bytes request = UpToReply();
    std::string command;
    AdditionPairs pairs = Decode(request, &command);
    EXPECT_EQ(command, "Add_ZXAccountInfo");
    EXPECT_EQ(pairs["账号"], "newname");
    EXPECT_EQ(pairs["昵称"], "小青");

    switch (c.action) {
    case Silent:
      now += CreateNickNameFrameLayer::kLimitMs;
      Ticks(3);
      EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_WAITING);
      now += 1;
      Ticks(1);
      break;
    case Close: peer.Close(); break;
    case OtherId: {
      Bytes reply(61, 0);
      reply[0] = PROTOCOL_REPLY_USER_LOGIN;
      WriteWord(reply.data() + 1, 61);
      ASSERT_TRUE(peer.Write(reply));
      break;
    }
    case UnknownByte: ASSERT_TRUE(peer.Write(Bytes{200, 1, 2, 3})); break;
    case NoLength: ASSERT_TRUE(peer.Write(Bytes{PROTOCOL_ADDITION_INFO, 1, 0, 0})); break;
    case Refuse: ASSERT_TRUE(peer.Write(UpdateInfo("账号“newname”已被使用，请换一个。"))); break;
    case RefuseWithControls: ASSERT_TRUE(peer.Write(UpdateInfo("已被使用\r\n\x1b[2J请换一个。"))); break;
    case Accept: ASSERT_TRUE(peer.Write(UpdateInfo(""))); break;
    case AcceptAndMore: {
      Bytes reply = UpdateInfo("");
      Bytes more = UpdateInfo("第二个回答");
      reply.insert(reply.end(), more.begin(), more.end());
      ASSERT_TRUE(peer.Write(reply));
      break;
    }
    }
    EXPECT_TRUE(TickUntil([&] { return State() != CreateNickNameFrameLayer::STATE_WAITING; }));
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(TakeMessage(), c.message);
    EXPECT_EQ(frame->TitleLabel()->GetText(), c.title.empty() ? "创建请求已发送，请稍候..." : c.title);
    // The button is back only after an answer; after a failure only Enter sends again.
    EXPECT_EQ(frame->SubmitButton()->IsVisible(), c.state == 0);
    EXPECT_EQ(created - createdBefore, c.created ? 1 : 0);
    if (c.action != Close) {
      EXPECT_TRUE(peer.SeesClose());
    }
    // What the player typed stays.
    EXPECT_EQ(std::string(frame->RowField(0)->GetText()), "newname");
    EXPECT_EQ(std::string(frame->RowField(1)->GetText()), "小青");
  }
  // Each success put the new account name into the login dialog and stored the account again.
  EXPECT_EQ(accountsSet, (std::vector<std::string>{"newname", "newname"}));
  EXPECT_EQ(saves, 2);
}

TEST_F(CreateExchangeTest, AConnectionThatNeverComesUpTimesOut)
{
  peer.StopListening();  // nobody listens on the port now
  FillForm();
  PressEnter(0);
  EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_CONNECTING);
  now += CreateNickNameFrameLayer::kLimitMs;
  Ticks(3);
  EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_CONNECTING);
  now += 1;
  Ticks(1);
  const char text[] = "创建角色时连接服务器超时失败，请稍候再试！";
  EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_FAILED);
  EXPECT_EQ(TakeMessage(), text);
  EXPECT_EQ(frame->TitleLabel()->GetText(), text);
  EXPECT_FALSE(frame->SubmitButton()->IsVisible());
  // The button's command does nothing unless idle; Enter in a field sends again.
  frame->OnChildNotify(frame->SubmitButton(), CreateNickNameFrameLayer::kSubmitCommand, 0);
  EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_FAILED);
  PressEnter(1);
  EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_CONNECTING);
  EXPECT_EQ(frame->TitleLabel()->GetText(), "正在连接服务器...");
}

TEST_F(CreateExchangeTest, AHostThatDoesNotResolveSendsNothing)
{
  frame->Env().host = "no-such-host.invalid";
  FillForm();
  PressEnter(0);
  EXPECT_EQ(TakeMessage(), "创建角色时网络解析失败！请稍候再试。");
  EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_IDLE);
  EXPECT_TRUE(frame->SubmitButton()->IsVisible());
}

TEST_F(CreateExchangeTest, ALoneEmptyNicknameIsSentAtOnce)
{
  ShowForm({{"说明：", "欢迎来到青枫游戏。"}, {"昵称", ""}});
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"白鹭游戏与青枫游戏合并运行，您账号资料完整，现在为您合并游戏账号！"});
  EXPECT_EQ(frame->TitleLabel()->GetText(), "资料完整无需填写，正在为您转换青枫游戏账号...");
  ASSERT_EQ(frame->GetRowCount(), 1);
  EXPECT_FALSE(frame->RowField(0)->IsVisible());
  EXPECT_FALSE(frame->RowLabel(0)->IsVisible());
  Bytes request = UpToReply();
  AdditionPairs pairs = Decode(request);
  EXPECT_EQ(pairs.size(), 3u);  // the account, the password and the site; no rows
  EXPECT_EQ(pairs["ACCOUNT"], "renamer");
  EXPECT_EQ(pairs["SIT"], "青枫游戏");
  ASSERT_TRUE(peer.Write(UpdateInfo("")));
  EXPECT_TRUE(TickUntil([&] { return State() == CreateNickNameFrameLayer::STATE_IDLE; }));
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(accountsSet.empty());  // no new account name: the saved account stays as it is
  EXPECT_EQ(saves, 0);
}

TEST_F(CreateExchangeTest, AReplyArrivingInPiecesIsPutTogether)
{
  FillForm();
  auto idle = [&](int ms) {
    WaitFor(
        [&] {
          Ticks(1);
          return false;
        },
        ms);
  };
  // The id byte alone, then part of the text field, then the rest: one reply.
  PressEnter(1);
  UpToReply();
  const Bytes reply = UpdateInfo("");
  ASSERT_TRUE(peer.Write(reply.data(), 1));
  idle(150);
  ASSERT_TRUE(peer.Write(reply.data() + 1, 200));
  idle(150);
  EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_WAITING);
  EXPECT_EQ(created, 0);
  ASSERT_TRUE(peer.Write(reply.data() + 201, reply.size() - 201));
  EXPECT_TRUE(TickUntil([&] { return State() == CreateNickNameFrameLayer::STATE_IDLE; }));
  EXPECT_EQ(created, 1);
  EXPECT_EQ(TakeMessage(), "");

  // Half a reply and then the connection goes: lost, nothing created.
  PressEnter(1);
  UpToReply();
  ASSERT_TRUE(peer.Write(reply.data(), 100));
  idle(150);
  EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_WAITING);
  peer.Close();
  EXPECT_TRUE(TickUntil([&] { return State() == CreateNickNameFrameLayer::STATE_FAILED; }));
  EXPECT_EQ(TakeMessage(), kContactLost);
  EXPECT_EQ(created, 1);
  // The password went out scrambled only; the log never holds it.
  EXPECT_EQ(TakeLog().find(password), std::string::npos);
}

TEST_F(CreateExchangeTest, ASubmitThatSendsNothingLeavesTheRequestOnItsWayAsItWas)
{
  FillForm();
  PressEnter(1);
  UpToReply();
  // While the answer is awaited the player changes the account name and presses Enter on a
  // nickname that is refused: nothing new goes out, so the request on its way stays the one
  // whose name the login dialog gets.
  Type(0, "othername");
  Type(1, "x");
  PressEnter(1);
  EXPECT_EQ(TakeMessage(), "“昵称”字数太少，请重新填写。");
  EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_WAITING);
  EXPECT_EQ(frame->GetNewAccountName(), "newname");
  ASSERT_TRUE(peer.Write(UpdateInfo("")));
  EXPECT_TRUE(TickUntil([&] { return State() == CreateNickNameFrameLayer::STATE_IDLE; }));
  EXPECT_EQ(created, 1);
  EXPECT_EQ(accountsSet, std::vector<std::string>{"newname"});
  EXPECT_EQ(saves, 1);
}

TEST_F(CreateExchangeTest, AReasonFillingItsWholeFieldIsShownAsSent)
{
  FillForm();
  // A longer message first leaves its bytes in the receive buffer behind the reply's field.
  PressEnter(1);
  UpToReply();
  Bytes other(1000, 'x');
  other[0] = PROTOCOL_REPLY_USER_LOGIN;
  WriteWord(other.data() + 1, WORD(other.size()));
  ASSERT_TRUE(peer.Write(other));
  EXPECT_TRUE(TickUntil([&] { return State() != CreateNickNameFrameLayer::STATE_WAITING; }));
  EXPECT_EQ(TakeMessage(), "创建角色时数据错误。");
  // A reason of 433 bytes with no room for its terminator.
  PressEnter(1);
  UpToReply();
  const std::string reason(UPDATE_INFO_SIZE - 2, 'y');
  ASSERT_TRUE(peer.Write(UpdateInfo(reason)));
  EXPECT_TRUE(TickUntil([&] { return State() != CreateNickNameFrameLayer::STATE_WAITING; }));
  EXPECT_EQ(TakeMessage(), reason);
  EXPECT_EQ(created, 0);
}

TEST_F(CreateExchangeTest, ARequestTooBigForItsBufferIsNotSent)
{
  // A server's item name so long that the request cannot hold it: nothing half-written goes out.
  ShowForm({{std::string(4060, 'k'), ""}});
  TakeMessages();
  Type(0, "ab");
  PressEnter(0);
  EXPECT_EQ(TakeMessage(), "填写的资料太多，无法发送，请减少后重新提交。");
  EXPECT_EQ(State(), CreateNickNameFrameLayer::STATE_IDLE);
  EXPECT_TRUE(frame->SubmitButton()->IsVisible());
  EXPECT_FALSE(peer.Accept(300));
  // One that just fits is sent.
  ShowForm({{std::string(3990, 'k'), ""}});
  TakeMessages();
  Type(0, "ab");
  PressEnter(0);
  EXPECT_EQ(TakeMessage(), "");
  Bytes request = UpToReply();
  EXPECT_EQ(Decode(request)[std::string(3990, 'k')], "ab");
}

// The development server as the other side: it must read every pair as the dialog meant it.
class CreateDevServerTest : public CreateFrameTest {
protected:
  void SetUp() override
  {
    CreateFrameTest::SetUp();
    DevServerOptions options;
    options.loginPort = 0;
    options.createPort = 0;
    options.dataFolder = std::string(HG_SOURCE_DIR) + "/tools/devserver/sample";
    server = std::make_unique<DevServer>(options);
    std::string error;
    ASSERT_TRUE(server->LoadData(error)) << error;
    ASSERT_TRUE(server->Listen(error)) << error;
    server->SetLog([this](const std::string& line) { serverLog += line + "\n"; });
    frame->Env().portOverride = server->CreatePort();
  }
  // Serves and ticks until the exchange is over.
  bool Exchange()
  {
    return WaitFor([&] {
      server->Poll(1);
      Ticks(1);
      return frame->GetState() == CreateNickNameFrameLayer::STATE_IDLE;
    });
  }

  std::unique_ptr<DevServer> server;
  std::string serverLog;
};

TEST_F(CreateDevServerTest, TheServerReadsTheRequestAsSent)
{
  // A password byte equal to its key byte ends the scrambled text there, in the request as in
  // the login request; the server compares it the same way.
  std::string keyed = "ab";
  keyed += char(PasswordKey()[2]);
  keyed += "cdef";
  DevAccount zero;
  zero.name = "keyed";
  zero.password = keyed;
  zero.result = 6;
  zero.form = {{"昵称", ""}};
  server->Accounts().push_back(zero);

  struct Case {
    const char* what;
    std::string account, password;
    std::string newName, nickname;  // empty newName: the lone-nickname form
    std::string message;
  };
  const Case cases[] = {
      {"wrong password", "renamer", "654321", "renamer7", "小枫", "账号或密码错误，无法创建角色。"},
      {"a new account name and a nickname", "renamer", "123456", "renamer7", "小枫", ""},
      {"the account merge", "newbie", "123456", "", "", "白鹭游戏与青枫游戏合并运行，您账号资料完整，现在为您合并游戏账号！"},
      {"a password with a byte that scrambles to zero", "keyed", keyed, "", "",
       "白鹭游戏与青枫游戏合并运行，您账号资料完整，现在为您合并游戏账号！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    account = c.account;
    password = c.password;
    const int before = created;
    if (c.newName.empty()) {
      ShowForm({{"昵称", ""}});
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
    } else {
      ShowForm({{"账号", c.account}, {"昵称", ""}});
      TakeMessages();
      Type(0, c.newName);
      Type(1, c.nickname);
      PressEnter(1);
    }
    ASSERT_TRUE(Exchange());
    if (c.newName.empty() || c.message.empty()) {
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
      EXPECT_EQ(created, before + 1);
    } else {
      EXPECT_EQ(TakeMessage(), c.message);
      EXPECT_EQ(created, before);
    }
  }
  // The server saw the pairs in key order, the password hidden.
  EXPECT_NE(serverLog.find(GbkToUtf8("addition info \"Add_ZXAccountInfo\": ACCOUNT=renamer PWD=*** SIT=青枫游戏 "
                                     "账号=renamer7 昵称=小枫")),
            std::string::npos)
      << serverLog;
  const DevAccount* made = server->FindAccount("renamer7");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->result, 0);
  EXPECT_STREQ(made->user.szNickName, "小枫");
  EXPECT_EQ(server->FindAccount("newbie")->result, 0);
  EXPECT_EQ(server->FindAccount("keyed")->result, 0);
  EXPECT_EQ(accountsSet, std::vector<std::string>{"renamer7"});
}

}  // namespace
