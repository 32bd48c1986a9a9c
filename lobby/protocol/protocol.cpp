/*
 * Holds the message length table and the password key, both computed at compile time, and converts
 * between message bytes and the lobby's values. The request builders zero the whole buffer first,
 * so short texts end in zeros and unwritten fields stay zero. The login reply is not copied: its
 * result points into the caller's buffer, which must outlive it.
 */
#include "lobby/protocol/protocol.h"

#include <cstring>
#include "build_settings.h"

const char DEFAULT_SITE_NAME[] = "青枫游戏";
const char GAMELIST_ASK_ALL[] = "GAMELIST_ASK_ALL";

namespace {

constexpr std::array<int, 256> MakeLengthTable()
{
  // An id without an entry below keeps -1, id 0 among them.
  std::array<int, 256> t{};
  for (int& v : t)
    v = -1;
  struct Entry { int id, length; };
  constexpr Entry entries[] = {
      {1, 36},  {2, 0},   {3, 0},   {4, 0},   {5, 0},    {6, 0},  {7, 0},  {8, 0},  {11, 64},
      {12, 435}, {13, 156}, {19, 0}, {20, 103}, {21, 71}, {22, 0}, {25, 0}, {31, 67}, {32, 0},
      {33, 0},  {36, 1},  {37, 72}, {38, 1},  {41, 71},  {42, 4096}, {44, 0}, {45, 21}, {46, 0},
      {47, 0},  {48, 34}, {59, 0},  {60, 0},  {61, 0},   {62, 0}, {63, 5}, {73, 9},
  };
  for (const Entry& e : entries)
    t[size_t(e.id)] = e.length;
  return t;
}
constexpr std::array<int, 256> kLengths = MakeLengthTable();

constexpr int HexDigit(char c)
{
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

constexpr bool KeyTextValid(const char* hex)
{
  for (size_t i = 0; i < PASSWORD_KEY_SIZE; ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    // A zero key byte is refused because XOR with it would leave a password byte unchanged.
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
      return false;
  }
  return hex[2 * PASSWORD_KEY_SIZE] == 0;
}

constexpr std::array<BYTE, PASSWORD_KEY_SIZE> ParseKey(const char* hex)
{
  std::array<BYTE, PASSWORD_KEY_SIZE> key{};
  for (size_t i = 0; i < PASSWORD_KEY_SIZE; ++i)
    key[i] = BYTE(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
  return key;
}

// The size test comes first: && stops there on a short key, so KeyTextValid does not index past
// the literal.
static_assert(sizeof(HALLGATE_PASSWORD_KEY) == 2 * PASSWORD_KEY_SIZE + 1 && KeyTextValid(HALLGATE_PASSWORD_KEY),
              "HALLGATE_PASSWORD_KEY must be 128 hex digits giving 64 non-zero bytes");
constexpr std::array<BYTE, PASSWORD_KEY_SIZE> kPasswordKey = ParseKey(HALLGATE_PASSWORD_KEY);

// Copies at most max bytes of text into a zeroed field.
void PutText(BYTE* field, const char* text, size_t max)
{
  if (text)
    memcpy(field, text, strnlen(text, max));
}

}  // namespace

int MsgLength(BYTE id)
{
  return kLengths[id];
}

const std::array<BYTE, PASSWORD_KEY_SIZE>& PasswordKey()
{
  return kPasswordKey;
}

// The key position restarts at 0 on each call, so a text must go through in one piece: two calls
// of 10 bytes would both use key bytes 0-9.
void ScrambleBytes(BYTE* data, size_t n)
{
  for (size_t i = 0; i < n; ++i)
    data[i] ^= kPasswordKey[i % PASSWORD_KEY_SIZE];
}

void BuildLoginRequest(BYTE out[LOGIN_REQUEST_SIZE], const char* account, const char* password,
                       const char* siteName)
{
  memset(out, 0, LOGIN_REQUEST_SIZE);
  out[0] = PROTOCOL_USER_LOGIN_EX;
  WriteWord(out + 1, LOGIN_REQUEST_SIZE);
  out[3] = LOGIN_KIND;
  // At most 30 bytes are copied, which leaves byte 34 zero, so the account ends before the
  // password field at 35.
  PutText(out + 4, account, 30);
  // Scrambling runs over the plain bytes up to their terminator; a byte that scrambles to zero
  // does not cut the password short.
  size_t n = password ? strnlen(password, 30) : 0;
  if (n)
    memcpy(out + 35, password, n);
  ScrambleBytes(out + 35, n);
  WriteDword(out + 66, CLIENT_VERSION);
  if (siteName && strcmp(siteName, DEFAULT_SITE_NAME) != 0)
    PutText(out + 90, siteName, 30);
}

void BuildListRequest(BYTE out[LIST_REQUEST_SIZE])
{
  memset(out, 0, LIST_REQUEST_SIZE);
  out[0] = PROTOCOL_DATAGATE_PARAM;
  WriteWord(out + 1, LIST_REQUEST_SIZE);
  PutText(out + 3, GAMELIST_ASK_ALL, 31);
}

bool ReadLoginReply(BYTE* msg, int len, LoginReply* out)
{
  *out = LoginReply{};
  // Four bytes are the least that reach the result in byte 3.
  if (!msg || len < 4 || msg[0] != PROTOCOL_REPLY_USER_LOGIN)
    return false;
  out->result = msg[3];
  switch (out->result) {
  case 0:
    if (len < LOGIN_REPLY_HEADER + int(sizeof(UserInfo)))
      return false;
    out->v8 = ReadDword(msg + 8);
    out->v12 = ReadDword(msg + 12);
    out->user = reinterpret_cast<const UserInfo*>(msg + LOGIN_REPLY_HEADER);
    return true;
  case 4:
    if (len < 12)
      return false;
    out->v8 = ReadDword(msg + 8);  // stays in network order: it is an address
    return true;
  case 6: {
    if (len < LOGIN_REPLY_HEADER + 3)
      return false;
    int bodyLen = ReadWord(msg + LOGIN_REPLY_HEADER + 1);
    // The body must fit behind the 16-byte header: a body of 45 bytes needs a message of at least
    // 61.
    if (bodyLen < 3 || LOGIN_REPLY_HEADER + bodyLen > len)
      return false;
    out->v8 = ReadDword(msg + 8);
    out->addition = msg + LOGIN_REPLY_HEADER;
    out->additionLen = bodyLen;
    return true;
  }
  default:
    if (len < LOGIN_REPLY_HEADER + 1)
      return false;
    // The length check above keeps this write out of the header; a 17-byte message gives an empty
    // reason, and an unterminated reason loses its last byte.
    msg[len - 1] = 0;
    out->reason = reinterpret_cast<const char*>(msg + LOGIN_REPLY_HEADER);
    return true;
  }
}

void PutHomeAddress(GameListItem* item, const char* address)
{
  // Offset 32 is szPath, after the id byte and the 31 name bytes of the packed record.
  BYTE* p = reinterpret_cast<BYTE*>(item) + 32;
  memset(p, 0, 31);  // bytes 32-62: the address cut to 30 bytes, then a zero at 62
  PutText(p, address, 30);
}
