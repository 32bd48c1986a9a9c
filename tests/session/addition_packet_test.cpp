/*
 * Tests writing and reading the addition packet, a fixed part of 44 bytes followed by key and
 * value strings that each end in a zero. The fixed part holds the message id at 0, the total
 * length at 1, the pair count at 3 and the command at 13. The tests write packets, or build and
 * damage them by hand, then check the bytes, the pairs read back and the log lines of refusals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include "lobby/protocol/addition_packet.h"
#include "lobby/protocol/protocol.h"
#include "tests/session/session_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// The pairs of a written packet in the order they stand.
std::vector<std::string> Keys(const Bytes& p)
{
  // Walks from offset 44 to the length stated in the packet, stepping over each key, its value and
  // their two zeros. It trusts the strings to be terminated, so it suits only packets the writer
  // has finished.
  std::vector<std::string> keys;
  int len = ReadWord(p.data() + 1);
  for (int pos = 44; pos < len;) {
    std::string key(reinterpret_cast<const char*>(p.data() + pos));
    pos += int(key.size()) + 1;
    pos += int(strlen(reinterpret_cast<const char*>(p.data() + pos))) + 1;
    keys.push_back(key);
  }
  return keys;
}

// The bytes a set of pairs takes: the fixed 44, then each key and value with a zero apiece. An
// empty set gives 44 here, though the smallest packet is 45 bytes.
int Needed(const AdditionPairs& pairs)
{
  int n = 44;
  for (const auto& [k, v] : pairs)
    n += int(k.size() + v.size() + 2);
  return n;
}

}  // namespace

TEST(AdditionPacket, WritesCmdFirstThenByteOrder)
{
  LogCapture log;
  // In plain byte order '_' falls between 'A' and 'b', so "_Cmd" would come second; the writer
  // must move it to the front. The non-ASCII key sorts last only if bytes are compared as
  // unsigned.
  AdditionPairs pairs = {{"zeta", "1"}, {"beta", "3"}, {"Alpha", "2"}, {"_Cmd", "c"}, {"昵称", ""}};
  Bytes p(512, 0xEE);
  std::string longCommand(40, 'C');
  ASSERT_TRUE(WriteAddtionPacket(p.data(), int(p.size()), longCommand.c_str(), pairs));
  EXPECT_EQ(p[0], PROTOCOL_ADDITION_INFO);
  EXPECT_EQ(Keys(p), (std::vector<std::string>{"_Cmd", "Alpha", "beta", "zeta", "昵称"}));
  EXPECT_EQ(ReadWord(p.data() + 3), 5);
  // The command field runs from 13 to 43: forty letters are cut to thirty and byte 43 holds the
  // zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p.data() + 13)), std::string(30, 'C'));
  EXPECT_EQ(p[43], 0);
  int len = ReadWord(p.data() + 1);
  EXPECT_EQ(len, Needed(pairs));
  EXPECT_EQ(p[size_t(len - 1)], 0);

  std::string command;
  AdditionPairs read;
  ASSERT_TRUE(ReadAddtionPacket(p.data(), len, command, read));
  EXPECT_EQ(command, std::string(30, 'C'));
  EXPECT_EQ(read, pairs);
}

TEST(AdditionPacket, ExactFitAndOneByteShort)
{
  LogCapture log;
  AdditionPairs pairs = {{"ACCOUNT", "player01"}, {"PWD", "xyz"}, {"SIT", "青枫游戏"}};
  // The fixed part, ACCOUNT (7 + 8 + 2) and PWD (3 + 3 + 2) reach 69 bytes, and SIT takes the
  // rest.
  int need = Needed(pairs);
  Bytes p(size_t(need), 0xEE);
  ASSERT_TRUE(WriteAddtionPacket(p.data(), need, "Add_ZXAccountInfo", pairs));
  EXPECT_EQ(ReadWord(p.data() + 1), need);

  Bytes q(size_t(need - 1), 0xEE);
  // A pair is written whole or not at all. On overflow the call fails, but the length and the
  // count describe the pairs that did fit.
  EXPECT_FALSE(WriteAddtionPacket(q.data(), need - 1, "Add_ZXAccountInfo", pairs));
  EXPECT_EQ(ReadWord(q.data() + 3), 2);  // ACCOUNT and PWD went in, SIT did not
  EXPECT_EQ(ReadWord(q.data() + 1), need - int(strlen("SIT") + strlen("青枫游戏") + 2));
  EXPECT_TRUE(log.Has("WriteAddtionPacket() over flow!超出缓冲，未能全部写入，共写入2项."));

  // "_Cmd" takes the room test too.
  Bytes r(46, 0xEE);
  // This pair needs 4 + 10 + 2 = 16 bytes and the buffer has 2 after the fixed part.
  EXPECT_FALSE(WriteAddtionPacket(r.data(), 46, "x", {{"_Cmd", "long value"}}));
  EXPECT_EQ(ReadWord(r.data() + 3), 0);
  EXPECT_TRUE(log.Has("共写入0项."));
}

TEST(AdditionPacket, ReaderRefusals)
{
  LogCapture log;
  Bytes empty(45, 0xEE);
  // With no pairs the writer adds a single zero at offset 44. The reader takes it for an empty key
  // without a value and refuses the packet.
  ASSERT_TRUE(WriteAddtionPacket(empty.data(), 45, "cmd", {}));
  EXPECT_EQ(ReadWord(empty.data() + 1), 45);
  EXPECT_EQ(empty[44], 0);

  Bytes good(64, 0);
  ASSERT_TRUE(WriteAddtionPacket(good.data(), 64, "cmd", {{"a", "1"}, {"b", "2"}}));
  // 44 bytes and two pairs of 4 bytes each.
  int len = ReadWord(good.data() + 1);  // 52
  Bytes badEnd = good;
  badEnd[size_t(len - 1)] = 'x';
  Bytes lastKeyAlone = good;  // "a\0" "1\0" "b\0": the last key has no value
  WriteWord(lastKeyAlone.data() + 1, WORD(len - 2));
  Bytes tooShort = good;
  WriteWord(tooShort.data() + 1, 44);

  struct Case {
    const char* name;
    Bytes packet;
    int limit;
    const char* logText;
    AdditionPairs kept;
  } cases[] = {
      {"no pairs", empty, 45, "Can't Read []'s strVal,overflow! string list:", {}},
      {"last byte not zero", badEnd, len, "PACKET end error! not 0,Read AddtionPack Fail!", {}},
      {"last key without value", lastKeyAlone, len, "Can't Read [b]'s strVal,overflow! string list:", {{"a", "1"}}},
      {"longer than the limit", good, len - 1, "MsgLen 52 > PackLenLimit 51,Read AddtionPack Fail!", {}},
      {"shorter than the fixed part", tooShort, len, "MsgLen 44 < sizeof(PACKETLEN_ADDITION_INFO) 45,Read AddtionPack Fail!", {}},
  };
  // The expected log texts contain 52 and 51, so the length has to be pinned first.
  ASSERT_EQ(len, 52);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string command = "unchanged";
    AdditionPairs pairs;
    EXPECT_FALSE(ReadAddtionPacket(c.packet.data(), c.limit, command, pairs));
    EXPECT_TRUE(log.Has(c.logText));
    // Pairs read before the fault stay in the result, while the command is not touched by a
    // refused read.
    EXPECT_EQ(pairs, c.kept);
    EXPECT_EQ(command, "unchanged");
  }
}

// The packet is put together by hand because AdditionPairs can't hold one key twice. The count at
// offset 3 stays zero and the read still succeeds, so the reader goes by the length.
TEST(AdditionPacket, RepeatedKeyKeepsTheLaterValue)
{
  LogCapture log;
  Bytes p(45, 0);
  p[0] = PROTOCOL_ADDITION_INFO;
  const char pairs[] = "k\0first\0k\0second\0";
  p.resize(44);
  // The -1 drops the zero the compiler adds to the literal; the one written out already ends the
  // last value.
  p.insert(p.end(), pairs, pairs + sizeof pairs - 1);
  WriteWord(p.data() + 1, WORD(p.size()));
  memcpy(p.data() + 13, "cmd", 3);
  std::string command;
  // Reading adds to the pairs passed in instead of clearing them first.
  AdditionPairs read = {{"other", "kept"}};
  ASSERT_TRUE(ReadAddtionPacket(p.data(), int(p.size()), command, read));
  EXPECT_EQ(command, "cmd");
  EXPECT_EQ(read, (AdditionPairs{{"k", "second"}, {"other", "kept"}}));
}

// One byte below the minimum of 45, the writer must refuse before it touches the buffer, so the
// filler stays whole.
TEST(AdditionPacket, BufferBelowTheFixedPartIsNotWritten)
{
  LogCapture log;
  Bytes p(44, 0xEE);
  EXPECT_FALSE(WriteAddtionPacket(p.data(), 44, "cmd", {}));
  EXPECT_EQ(p, Bytes(44, 0xEE));
}
