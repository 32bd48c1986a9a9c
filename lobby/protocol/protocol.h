// The account server's protocol: message ids and lengths, and the messages the lobby builds and
// reads. Integers are little-endian; IPv4 addresses are in network order.
#pragma once
#include <array>
#include <cstddef>
#include "platform/types.h"

enum : BYTE {
  PROTOCOL_GM_LOGIN = 1,
  PROTOCOL_REPLY_GM_LOGIN = 2,
  PROTOCOL_ASK_HELP = 3,
  PROTOCOL_TELL_ASK_HELP = 4,
  PROTOCOL_REPLY_ASK_HELP = 5,
  PROTOCOL_KICK_OUT = 6,
  PROTOCOL_REPLAY_KICK_OUT = 7,
  PROTOCOL_GM_BROADCAST = 8,
  PROTOCOL_GET_PASSWORD = 11,
  PROTOCOL_UPDATE_INFO = 12,
  PROTOCOL_CHARGE_MONEY = 13,
  PROTOCOL_USER_LOGIN_EX = 19,
  PROTOCOL_THIRD_WEBNAME = 20,
  PROTOCOL_USER_LOGIN = 21,
  PROTOCOL_REPLY_USER_LOGIN = 22,
  PROTOCOL_STATION_ITEM = 25,
  PROTOCOL_DATAGATE_LOGIN = 31,
  PROTOCOL_REPLY_DATAGATE_LOGIN = 32,
  PROTOCOL_DATAGATE_PARAM = 33,
  PROTOCOL_SERVERLIST_START = 36,
  PROTOCOL_SERVERLIST_ITEM = 37,
  PROTOCOL_SERVERLIST_END = 38,
  PROTOCOL_GAMESERVER_LOGIN = 41,
  PROTOCOL_REPLY_GAMESERVER_LOGIN = 42,
  PROTOCOL_USER_LOGIN2EX = 44,
  PROTOCOL_USER_LOGIN2 = 45,
  PROTOCOL_REPLY_USER_LOGIN2 = 46,
  PROTOCOL_ADDITION_INFO = 47,
  PROTOCOL_BANK_EX = 48,
  PROTOCOL_MSG = 59,
  PROTOCOL_AD = 60,
  PROTOCOL_USER_OUT = 61,
  PROTOCOL_CLOSE_GAMESERVER = 62,
  PROTOCOL_ACTIVE = 63,
  PROTOCOL_FIND_MYSELF = 73,
};

// Total length of a message with this id: > 0 fixed, 0 in bytes 1-2, -1 unknown id.
int MsgLength(BYTE id);

// The login request's client version.
constexpr DWORD CLIENT_VERSION = 0x00120000;
constexpr BYTE LOGIN_KIND = 21;
constexpr int LOGIN_REQUEST_SIZE = 129;
constexpr int LIST_REQUEST_SIZE = 35;
constexpr int LOGIN_REPLY_HEADER = 16;  // id, length, result, unused, V8, V12
constexpr int UPDATE_INFO_SIZE = 435;
// The site whose logins carry no site name.
extern const char DEFAULT_SITE_NAME[];
extern const char GAMELIST_ASK_ALL[];

// The password scrambling key shared with the account server (a setting of the build).
constexpr size_t PASSWORD_KEY_SIZE = 64;
const std::array<BYTE, PASSWORD_KEY_SIZE>& PasswordKey();
// Scrambles n password bytes in place (the same call unscrambles): byte i is combined with key
// byte i mod 64. The caller passes the plain length, so a byte that scrambles to zero is kept.
void ScrambleBytes(BYTE* data, size_t n);

#pragma pack(push, 1)
struct UserInfo {
  WORD wGrade;         // 0 or 1: ordinary; n >= 2: VIP level n - 2
  WORD wMedals;
  DWORD dwAvatar;      // 0 is shown as 2
  LONG lBank;
  WORD wReserved;
  char szNickName[31];
};

struct GameListItem {
  BYTE byId;           // PROTOCOL_SERVERLIST_ITEM
  char szName[31];     // may end in "(count)"; holds "未启动" when the server is not started
  char szPath[31];     // client program relative to the program folder
  BYTE byKind;         // 1 group heading, 0 game entry
  DWORD dwServerAddr;  // network order
  DWORD dwParam;
};
#pragma pack(pop)
static_assert(sizeof(UserInfo) == 45);
static_assert(sizeof(GameListItem) == 72);

// The 129-byte login request. The site name is sent only for a site other than the default.
void BuildLoginRequest(BYTE out[LOGIN_REQUEST_SIZE], const char* account, const char* password,
                       const char* siteName);
// The 35-byte game-list request.
void BuildListRequest(BYTE out[LIST_REQUEST_SIZE]);

// A login reply read in place, after checking that it holds what its result needs.
struct LoginReply {
  BYTE result = 0;
  DWORD v8 = 0;             // result 0: launch value 2; result 4: update server address
  DWORD v12 = 0;            // result 0: launch value 1
  const UserInfo* user = nullptr;        // result 0
  const BYTE* addition = nullptr;        // result 6: a whole addition-info message
  int additionLen = 0;
  const char* reason = nullptr;          // other results: zero-terminated inside the message
};
// msg/len: one whole PROTOCOL_REPLY_USER_LOGIN. False when the message is too short for the
// fields its result needs (or a result 6 body does not fit inside it): a protocol error. For a
// refusal the last byte of the message is forced to zero so the reason ends inside it.
bool ReadLoginReply(BYTE* msg, int len, LoginReply* out);

// Writes the official-site address over the path of a list's first record.
void PutHomeAddress(GameListItem* item, const char* address);

inline DWORD ReadDword(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
inline WORD ReadWord(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
inline void WriteDword(BYTE* p, DWORD v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); p[2] = BYTE(v >> 16); p[3] = BYTE(v >> 24); }
inline void WriteWord(BYTE* p, WORD v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); }
