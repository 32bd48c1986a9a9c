/*
 * Tests the message length table, the builders of the login and list requests, the login reply
 * reader and the placing of the home address, byte by byte. Request buffers start out filled with
 * 0xEE, so a zero found in one was written by the builder. The expected offsets are spelled out as
 * numbers here, so a shifted field makes a test fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include "build_settings.h"
#include "lobby/protocol/protocol.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes LoginRequest(const char* account, const char* password, const char* site)
{
  Bytes b(LOGIN_REQUEST_SIZE, 0xEE);
  BuildLoginRequest(b.data(), account, password, site);
  return b;
}

// Reads a text field up to its first zero or its full size, so a field without a terminator
// doesn't run into the next one.
std::string Field(const Bytes& b, size_t offset, size_t size)
{
  return std::string(reinterpret_cast<const char*>(b.data() + offset), strnlen(reinterpret_cast<const char*>(b.data() + offset), size));
}

// Checks the half-open range: from is included, to is not.
bool AllZero(const Bytes& b, size_t from, size_t to)
{
  for (size_t i = from; i < to; ++i)
    if (b[i] != 0)
      return false;
  return true;
}

}  // namespace

// The table gives -1 for an id it doesn't know, and 0 for the login reply and the addition packet,
// which carry their own length in the two bytes after the id.
TEST(Protocol, LengthTable)
{
  const std::pair<int, int> cases[] = {
      {PROTOCOL_REPLY_USER_LOGIN, 0}, {PROTOCOL_SERVERLIST_START, 1}, {PROTOCOL_SERVERLIST_ITEM, 72},
      {PROTOCOL_SERVERLIST_END, 1},   {PROTOCOL_UPDATE_INFO, 435},    {PROTOCOL_ADDITION_INFO, 0},
      {PROTOCOL_REPLY_GAMESERVER_LOGIN, 4096}, {PROTOCOL_FIND_MYSELF, 9}, {PROTOCOL_ACTIVE, 5},
      {0, -1}, {9, -1}, {74, -1}, {255, -1},
  };
  for (auto [id, length] : cases)
    EXPECT_EQ(MsgLength(BYTE(id)), length) << "id " << id;
}

TEST(Protocol, PasswordKeyIsTheBuildSetting)
{
  const char* hex = HALLGATE_PASSWORD_KEY;
  ASSERT_EQ(strlen(hex), 128u);
  // Two hex digits make one key byte. None may be zero, because XOR with zero would send that
  // password character unchanged.
  for (size_t i = 0; i < PASSWORD_KEY_SIZE; ++i) {
    char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
    EXPECT_EQ(PasswordKey()[i], BYTE(strtoul(pair, nullptr, 16)));
    EXPECT_NE(PasswordKey()[i], 0);
  }
}

TEST(Protocol, LoginRequestBytes)
{
  const auto& key = PasswordKey();
  Bytes b = LoginRequest("player01", "abc", DEFAULT_SITE_NAME);
  EXPECT_EQ(b[0], PROTOCOL_USER_LOGIN_EX);
  EXPECT_EQ(b[1] | b[2] << 8, 129);
  EXPECT_EQ(b[3], 21);
  EXPECT_EQ(Field(b, 4, 31), "player01");
  // The account takes bytes 4 to 34 and the password 35 to 65; what the texts leave over must be
  // zero.
  EXPECT_TRUE(AllZero(b, 4 + 8, 35));
  EXPECT_EQ(b[35], BYTE('a' ^ key[0]));
  EXPECT_EQ(b[36], BYTE('b' ^ key[1]));
  EXPECT_EQ(b[37], BYTE('c' ^ key[2]));
  // Only the password's own characters are XORed with the key; the padding after them stays zero.
  EXPECT_TRUE(AllZero(b, 38, 66));
  EXPECT_EQ(Bytes(b.begin() + 66, b.begin() + 70), (Bytes{0x00, 0x00, 0x12, 0x00}));
  EXPECT_TRUE(AllZero(b, 70, 129));  // the default site sends no site name
}

TEST(Protocol, ScrambledZeroDoesNotCutThePassword)
{
  const auto& key = PasswordKey();
  // The second byte equals its key byte, so it scrambles to zero; the third is still sent.
  char password[4] = {'x', char(key[1]), 'y', 0};
  Bytes b = LoginRequest("a1", password, DEFAULT_SITE_NAME);
  EXPECT_EQ(b[35], BYTE('x' ^ key[0]));
  EXPECT_EQ(b[36], 0);
  EXPECT_EQ(b[37], BYTE('y' ^ key[2]));
  EXPECT_EQ(b[38], 0);

  // The key is used cyclically after its 64th byte.
  std::string longPassword(30, 'p');
  b = LoginRequest("a1", longPassword.c_str(), DEFAULT_SITE_NAME);
  // Thirty characters fill bytes 35 to 64, and byte 65 remains as the terminator.
  EXPECT_EQ(b[35 + 29], BYTE('p' ^ key[29]));
  EXPECT_EQ(b[35 + 30], 0);
}

TEST(Protocol, SiteNameAndFieldCuts)
{
  std::string longText(40, 'S');
  struct Case {
    const char* site;
    std::string expected;
  } cases[] = {
      {"青枫游戏", ""},
      {"白鹭游戏", "白鹭游戏"},
      {"青枫游戏2", "青枫游戏2"},  // compared byte for byte, not as a prefix
      {"", ""},
      {longText.c_str(), std::string(30, 'S')},
  };
  for (const Case& c : cases) {
    Bytes b = LoginRequest("player01", "123456", c.site);
    EXPECT_EQ(Field(b, 90, 31), c.expected) << c.site;
    // The site field starts at 90, so thirty characters end at 119 and byte 120 is always zero.
    EXPECT_TRUE(AllZero(b, 120, 129));
  }
  Bytes b = LoginRequest(longText.c_str(), "123456", DEFAULT_SITE_NAME);
  EXPECT_EQ(Field(b, 4, 31), std::string(30, 'S'));
  EXPECT_EQ(b[34], 0);
}

TEST(Protocol, ListRequestBytes)
{
  Bytes b(LIST_REQUEST_SIZE, 0xEE);
  BuildListRequest(b.data());
  EXPECT_EQ(b[0], PROTOCOL_DATAGATE_PARAM);
  EXPECT_EQ(b[1] | b[2] << 8, 35);
  EXPECT_EQ(Field(b, 3, 32), "GAMELIST_ASK_ALL");
  EXPECT_TRUE(AllZero(b, 3 + 16, 35));
}

TEST(Protocol, LoginReplyNeedsTheFieldsOfItsResult)
{
  // Builds a reply of the given size with a matching length word. A reply of 3 bytes has no room
  // for the result at offset 3, hence the check.
  auto reply = [](BYTE result, size_t len) {
    Bytes b(len, 0x33);
    b[0] = PROTOCOL_REPLY_USER_LOGIN;
    b[1] = BYTE(len);
    b[2] = BYTE(len >> 8);
    if (len > 3)
      b[3] = result;
    return b;
  };
  auto withBody = [&](size_t len, WORD bodyLen) {
    Bytes b = reply(6, len);
    // The body starts at offset 16 and has its own length word one byte in, at 17 and 18.
    b[17] = BYTE(bodyLen);
    b[18] = BYTE(bodyLen >> 8);
    return b;
  };
  // Each result needs different fields. Result 0 needs 16 + 45 = 61 bytes, result 4 needs 12, and
  // a refusal needs at least one reason byte at offset 16. For result 6 the body's stated length
  // must fit: 45 does in a reply of 61 bytes, 46 does not.
  struct Case {
    const char* name;
    Bytes msg;
    bool ok;
  } cases[] = {
      {"result 0 complete", reply(0, 61), true},
      {"result 0 missing the last UserInfo byte", reply(0, 60), false},
      {"result 4 with its address", reply(4, 12), true},
      {"result 4 cut inside the address", reply(4, 11), false},
      {"result 6 with its body", withBody(16 + 45, 45), true},
      {"result 6 whose body claims more than the reply", withBody(16 + 45, 46), false},
      {"result 6 whose body has no whole header", reply(6, 18), false},
      {"refusal with a one-byte reason", reply(3, 17), true},
      {"refusal without a reason", reply(3, 16), false},
      {"only the header", reply(0, 3), false},
  };
  for (Case& c : cases) {
    LoginReply r;
    EXPECT_EQ(ReadLoginReply(c.msg.data(), int(c.msg.size()), &r), c.ok) << c.name;
  }

  Bytes ok = reply(0, 61);
  // Two different values show that the fields at 8 and 12 are not swapped.
  WriteDword(ok.data() + 8, 0x22222222);
  WriteDword(ok.data() + 12, 0x11111111);
  LoginReply r;
  ASSERT_TRUE(ReadLoginReply(ok.data(), 61, &r));
  EXPECT_EQ(r.v12, 0x11111111u);
  EXPECT_EQ(r.v8, 0x22222222u);
  // The user record is not copied: the pointer leads into the message, which has to outlive the
  // reply.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(r.user), ok.data() + 16);

  Bytes refusal = reply(7, 20);
  // The four letters fill the message to its end, so the reader puts the terminator over the last
  // one and "abc" remains. It writes into the caller's buffer.
  memcpy(refusal.data() + 16, "abcd", 4);  // no terminator inside the message
  ASSERT_TRUE(ReadLoginReply(refusal.data(), 20, &r));
  EXPECT_STREQ(r.reason, "abc");
  EXPECT_EQ(refusal[19], 0);
}

TEST(Protocol, HomeAddressReplacesTheFirstRecordsPath)
{
  GameListItem item{};
  // The 0x55 filler shows that the kind and the name are left alone when the path is replaced.
  memset(&item, 0x55, sizeof item);
  std::string address = "http://" + std::string(40, 'w');
  PutHomeAddress(&item, address.c_str());
  // The address has 47 characters, of which 30 are kept, followed by a zero.
  EXPECT_EQ(std::string(item.szPath), address.substr(0, 30));
  EXPECT_EQ(item.szPath[30], 0);
  EXPECT_EQ(item.byKind, 0x55);
  EXPECT_EQ(item.szName[0], 0x55);

  // The shorter address must also clear what the longer one left behind it, from byte 8 to the end
  // of the field.
  PutHomeAddress(&item, "http://x");
  EXPECT_STREQ(item.szPath, "http://x");
  for (size_t i = 8; i < sizeof item.szPath; ++i)
    EXPECT_EQ(item.szPath[i], 0);
}
