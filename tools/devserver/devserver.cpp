/*
 * A small development server that answers the lobby's logins and game-list requests on one port
 * and create-character requests on another, using accounts.txt and games.txt. LoadData and Listen
 * come first; then Run, or repeated calls of Poll, do the work on the calling thread. In a round
 * ReadFrom fills a connection's input, TakeMessages cuts whole messages out of it for the
 * handlers, and their replies wait in out, or with a due time in later, until WriteTo sends them.
 * Connections are just marked closed on the way and removed at the end of Poll. Account and game
 * texts are kept in GBK and turned into UTF-8 for the log.
 */
#include "tools/devserver/devserver.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include "lobby/protocol/addition_packet.h"
#include "platform/gbk.h"
#include "platform/ticks.h"

namespace {

const char kCreateCommand[] = "Add_ZXAccountInfo";
const char kFormCommand[] = "Ask_ZXAccountInfo";
constexpr size_t kReadChunk = 65536;

// The carriage return is stripped too, so files with Windows line ends read the same. A text of
// blanks alone has no first character to start from, and substr would throw on npos, hence the
// separate case.
std::string Trim(const std::string& s)
{
  size_t b = s.find_first_not_of(" \t\r");
  size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Empty fields are kept, because the callers check the number of fields: "a|b|" gives three, the
// last one empty, and an empty line gives one.
std::vector<std::string> SplitFields(const std::string& line)
{
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    fields.push_back(Trim(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
    if (bar == std::string::npos)
      return fields;
    start = bar + 1;
  }
}

// The whole text has to be the number: blanks, a plus sign or trailing characters fail. The range
// is that of T, so 70000 does not parse into a 16-bit field, and a minus sign does not parse into
// an unsigned one.
template <typename T>
bool ParseNumber(const std::string& text, T& out)
{
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && !text.empty();
}

// Splits a UTF-8 file into lines of '|'-separated fields (split before the conversion: a GBK
// trail byte can be '|'), skipping blank lines and comments, and calls take(fields in GBK).
template <typename F>
bool ForEachLine(const std::string& text, std::string& error, F take)
{
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Skipped lines are counted as well, so the number in an error is the one an editor shows.
    ++number;
    std::string line = Trim(raw);
    // A byte order mark would otherwise hide a '#' at the start of the file or become part of the
    // first field. Blanks behind it are trimmed again.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
      line = Trim(line.substr(3));
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> fields = SplitFields(line);
    for (std::string& f : fields) {
      std::string gbk;
      if (!Utf8ToGbk(f, gbk)) {
        error = "line " + std::to_string(number) + ": not UTF-8 text that GBK can hold";
        return false;
      }
      f = gbk;
    }
    std::string why;
    // The first bad line ends the reading; what take stored for earlier lines stays with the
    // caller.
    if (!take(fields, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

// Strictly less leaves room for the terminating zero: 30 bytes fit a field of 31. Bytes are
// counted, so that is 15 Chinese characters in GBK.
bool FitsField(const std::string& text, size_t field) { return text.size() < field; }

std::string Hex(const BYTE* p, int n)
{
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

// The text of a zero-terminated field, or false when the field has no terminator.
bool FieldText(const BYTE* field, size_t size, std::string& out)
{
  const void* zero = memchr(field, 0, size);
  if (!zero)
    return false;
  out.assign(reinterpret_cast<const char*>(field), size_t(static_cast<const BYTE*>(zero) - field));
  return true;
}

// The password as the lobby scrambles it into a field of 31 bytes.
std::vector<BYTE> ScrambledField(const std::string& password)
{
  // The bytes after the password stay zero, as only the n copied bytes are scrambled. OnLogin can
  // therefore compare the whole field, and the last byte is zero even for the longest password.
  std::vector<BYTE> field(31, 0);
  size_t n = std::min<size_t>(password.size(), 30);
  memcpy(field.data(), password.data(), n);
  ScrambleBytes(field.data(), n);
  return field;
}

}  // namespace

std::string DevShow(const std::string& gbk)
{
  return GbkToUtf8(gbk);
}

DevServer::DevServer(DevServerOptions options) : m_Options(std::move(options)) {}

DevServer::~DevServer()
{
  for (auto& c : m_Conns)
    SocketClose(c->socket);
  SocketClose(m_hLogin);
  SocketClose(m_hCreate);
}

// The third field, the login result, decides what the fields after it mean: launch values and user
// data for 0, an update address for 4, form items for 6, and a reason text for any other value.
bool DevServer::ParseAccounts(const std::string& text, std::vector<DevAccount>& out, std::string& error)
{
  return ForEachLine(text, error, [&](const std::vector<std::string>& f, std::string& why) {
    DevAccount a;
    // The result travels in a single byte of the login reply, hence the limit of 255. The size is
    // tested first, so f[2] exists when it is read.
    if (f.size() < 3 || !ParseNumber(f[2], a.result) || a.result < 0 || a.result > 255) {
      why = "expected account|password|result|...";
      return false;
    }
    a.name = f[0];
    a.password = f[1];
    if (a.name.empty() || !FitsField(a.name, 31) || !FitsField(a.password, 31)) {
      why = "account and password must be 1 to 30 bytes";
      return false;
    }
    if (a.result == 0) {
      DWORD avatar = 0;
      if (f.size() != 10 || !ParseNumber(f[3], a.launch1) || !ParseNumber(f[4], a.launch2) ||
          !ParseNumber(f[5], a.user.wGrade) || !ParseNumber(f[6], a.user.wMedals) || !ParseNumber(f[7], avatar) ||
          !ParseNumber(f[8], a.user.lBank) || !FitsField(f[9], sizeof a.user.szNickName)) {
        why = "result 0 takes launch value 1|launch value 2|grade|medals|avatar|bank|nickname";
        return false;
      }
      a.user.dwAvatar = avatar;
      memcpy(a.user.szNickName, f[9].data(), f[9].size());
    } else if (a.result == 4) {
      if (f.size() != 4 || !SocketParseAddress(f[3].c_str(), &a.updateAddr)) {
        why = "result 4 takes the update server's dotted address";
        return false;
      }
    } else if (a.result == 6) {
      // The first '=' separates, so "a=b=c" is the item a with the value "b=c". A value may be
      // empty, an item name may not. Whether the items fit into one reply is found out in OnLogin.
      for (size_t i = 3; i < f.size(); ++i) {
        size_t eq = f[i].find('=');
        if (eq == std::string::npos || eq == 0) {
          why = "result 6 takes item=value pairs";
          return false;
        }
        a.form.emplace_back(f[i].substr(0, eq), f[i].substr(eq + 1));
      }
    } else {
      // Exactly four fields, so a reason that contains '|' is rejected instead of being cut.
      if (f.size() != 4) {
        why = "a refusal takes its reason text";
        return false;
      }
      a.reason = f[3];
    }
    out.push_back(std::move(a));
    return true;
  });
}

bool DevServer::ParseGames(const std::string& text, std::vector<GameListItem>& out, std::string& error)
{
  return ForEachLine(text, error, [&](const std::vector<std::string>& f, std::string& why) {
    // Starting from zeros gives the copied texts their terminators. It matters for the unused
    // bytes as well, because ListBytes sends the structure as it lies in memory.
    GameListItem item{};
    int kind = -1;
    DWORD addr = 0;
    if (f.size() != 5 || !ParseNumber(f[0], kind) || (kind != 0 && kind != 1) || !FitsField(f[1], 31) ||
        !FitsField(f[2], 31) || (!f[3].empty() && !SocketParseAddress(f[3].c_str(), &addr)) ||
        !ParseNumber(f[4], item.dwParam)) {
      why = "expected kind (0 or 1)|name|client path|server address|number, texts of at most 30 bytes";
      return false;
    }
    item.byId = PROTOCOL_SERVERLIST_ITEM;
    memcpy(item.szName, f[1].data(), f[1].size());
    memcpy(item.szPath, f[2].data(), f[2].size());
    item.byKind = BYTE(kind);
    item.dwServerAddr = addr;
    out.push_back(item);
    return true;
  });
}

bool DevServer::LoadData(std::string& error)
{
  auto read = [&](const char* name, std::string& text) {
    std::string path = m_Options.dataFolder + "/" + name;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      error = "cannot read " + path;
      return false;
    }
    std::ostringstream s;
    s << f.rdbuf();
    text = s.str();
    return true;
  };
  std::string accounts, games, why;
  if (!read("accounts.txt", accounts) || !read("games.txt", games))
    return false;
  // Both files have been read by now, so an unreadable one leaves the earlier data in place. A
  // line that does not parse, on the other hand, leaves the lists cleared or partly filled.
  m_Accounts.clear();
  m_Games.clear();
  // The prepared list has to go together with the games, or ListBytes would keep serving the old
  // ones.
  m_ListBytes.clear();
  if (!ParseAccounts(accounts, m_Accounts, why)) {
    error = "accounts.txt " + why;
    return false;
  }
  if (!ParseGames(games, m_Games, why)) {
    error = "games.txt " + why;
    return false;
  }
  Log("read " + std::to_string(m_Accounts.size()) + " accounts and " + std::to_string(m_Games.size()) +
      " games from " + m_Options.dataFolder);
  return true;
}

bool DevServer::Listen(std::string& error)
{
  m_hLogin = SocketListen(m_Options.bindAddress.c_str(), m_Options.loginPort, &m_nLoginPort);
  m_hCreate = SocketListen(m_Options.bindAddress.c_str(), m_Options.createPort, &m_nCreatePort);
  // One of the two may have succeeded; its handle stays in the member and the destructor closes
  // it.
  if (m_hLogin == INVALID_SOCKET_HANDLE || m_hCreate == INVALID_SOCKET_HANDLE) {
    error = "cannot listen on " + m_Options.bindAddress + " ports " + std::to_string(m_Options.loginPort) + " and " +
            std::to_string(m_Options.createPort) + ": " + SocketErrorText(SocketLastError());
    return false;
  }
  Log("listening on " + m_Options.bindAddress + ": logins on " + std::to_string(m_nLoginPort) +
      ", create-character on " + std::to_string(m_nCreatePort));
  return true;
}

// Compares the bytes exactly, and the first of two equal names wins. The pointer leads into
// m_Accounts, so it is invalid after LoadData or after an account is added.
const DevAccount* DevServer::FindAccount(const std::string& name) const
{
  for (const DevAccount& a : m_Accounts) {
    if (a.name == name)
      return &a;
  }
  return nullptr;
}

void DevServer::Log(const std::string& line)
{
  if (m_Log)
    m_Log(line);
}

void DevServer::LogConn(const Conn& c, const std::string& text)
{
  Log("[" + std::to_string(c.id) + (c.create ? " create] " : " login] ") + text);
}

void DevServer::Run(const std::atomic<bool>& stop)
{
  // The flag is looked at between rounds, so a stop can take about 50 ms to be noticed.
  while (!stop)
    Poll(50);
}

void DevServer::Poll(int timeoutMs)
{
  DWORD now = GetTickCount();
  bool writing = false;
  for (auto& c : m_Conns) {
    // The signed difference stays right when the tick counter wraps: due 0x00000010 and now
    // 0xFFFFFFF0 give 32, still ahead, where a plain comparison would call it long past.
    while (!c->later.empty() && int(c->later.front().due - now) <= 0) {
      Pending p = std::move(c->later.front());
      c->later.pop_front();
      c->out.insert(c->out.end(), p.bytes.begin(), p.bytes.end());
      c->closeAfterFlush = c->closeAfterFlush || p.closeAfter;
    }
    // Wakes in time for the next delayed piece, even if no socket stirs.
    if (!c->later.empty())
      timeoutMs = std::min(timeoutMs, std::max(0, int(c->later.front().due - now)));
    writing = writing || c->outPos < c->out.size();
  }
  if (writing && m_Options.splitWrites)
    timeoutMs = std::min(timeoutMs, 1);  // the next piece a moment later; otherwise poll wakes when writable

  // The order matters: the login listener is item 0, the create listener item 1, and connection i
  // is item i + 2.
  std::vector<SocketPollItem> items;
  items.push_back({m_hLogin});
  items.push_back({m_hCreate});
  for (auto& c : m_Conns) {
    SocketPollItem item;
    item.socket = c->socket;
    // Asked for only while there is something to send; an idle socket is nearly always writable
    // and would make every wait return at once.
    item.wantWrite = c->outPos < c->out.size();
    items.push_back(item);
  }
  if (SocketPoll(items.data(), int(items.size()), timeoutMs) < 0)
    return;
  if (items[0].readable)
    Accept(m_hLogin, false);
  if (items[1].readable)
    Accept(m_hCreate, true);
  // Accept has appended new connections that have no poll item yet, so the loop also stops at the
  // end of items. Nothing is removed from m_Conns before this loop, which keeps i and i + 2 in
  // step.
  for (size_t i = 0; i + 2 < items.size() && i < m_Conns.size(); ++i) {
    Conn& c = *m_Conns[i];
    // A failed socket is read as well, because the receive call tells a close from an error and
    // ReadFrom then logs it.
    if (items[i + 2].readable || items[i + 2].failed)
      ReadFrom(c);
    if (!c.closed)
      TakeMessages(c);
  }
  for (auto& c : m_Conns) {
    if (!c->closed)
      WriteTo(*c);
  }
  // Removal waits until here because the loops above go by index and hold references. remove_if
  // calls the predicate once per element, so no socket is closed twice.
  m_Conns.erase(std::remove_if(m_Conns.begin(), m_Conns.end(),
                               [](const std::unique_ptr<Conn>& c) {
                                 if (c->closed)
                                   SocketClose(c->socket);
                                 return c->closed;
                               }),
                m_Conns.end());
}

void DevServer::Accept(SocketHandle listener, bool create)
{
  // Takes in every waiting connection, until SocketAccept has no more to give.
  for (;;) {
    DWORD peer = 0;
    SocketHandle s = SocketAccept(listener, &peer);
    if (s == INVALID_SOCKET_HANDLE)
      return;
    auto c = std::make_unique<Conn>();
    c->id = m_nNextId++;
    c->socket = s;
    c->create = create;
    LogConn(*c, "connection from " + SocketAddressText(peer));
    m_Conns.push_back(std::move(c));
  }
}

void DevServer::ReadFrom(Conn& c)
{
  BYTE buffer[kReadChunk];
  for (;;) {
    int got = 0;
    SocketIo io = SocketRecv(c.socket, buffer, int(sizeof buffer), &got);
    if (io == SocketIo::Done) {
      c.in.insert(c.in.end(), buffer, buffer + got);
      // At 131072 bytes reading pauses so that a fast sender cannot grow the buffer without limit.
      // A message with a length word has at most 65535 bytes, so one at the front is complete by
      // then and TakeMessages can move on.
      if (c.in.size() >= 2 * kReadChunk)
        return;  // frame what is there first
      continue;
    }
    if (io == SocketIo::WouldBlock)
      return;
    // Whole messages that arrived before the close are still handled. What remains in the input
    // afterwards is the beginning of an unfinished one.
    TakeMessages(c);
    if (c.closed)
      return;
    if (!c.in.empty())
      LogConn(c, "closed by the peer in the middle of a message (" + std::to_string(c.in.size()) + " bytes held)");
    else
      LogConn(c, io == SocketIo::Closed ? "closed by the peer" : "connection failed: " + SocketErrorText(SocketLastError()));
    c.closed = true;
    return;
  }
}

void DevServer::WriteTo(Conn& c)
{
  while (c.outPos < c.out.size()) {
    int size = int(c.out.size() - c.outPos);
    // Pieces of three bytes make the client put messages together from fragments: ten bytes leave
    // in four rounds as 3, 3, 3 and 1.
    if (m_Options.splitWrites)
      size = std::min(size, 3);
    int sent = 0;
    SocketIo io = SocketSend(c.socket, c.out.data() + c.outPos, size, &sent);
    // outPos keeps the place, and the next Poll asks to be woken when the socket is writable
    // again.
    if (io == SocketIo::WouldBlock)
      return;
    if (io != SocketIo::Done) {
      LogConn(c, "send failed: " + SocketErrorText(SocketLastError()));
      c.closed = true;
      return;
    }
    c.outPos += size_t(sent);
    if (m_Options.splitWrites)
      break;  // one piece per round, so the pieces arrive apart
  }
  if (c.outPos >= c.out.size()) {
    c.out.clear();
    c.outPos = 0;
    // Reached with nothing to send as well, so a closing entry without bytes still ends the
    // connection. Entries waiting in later hold the close back.
    if (c.closeAfterFlush && c.later.empty()) {
      LogConn(c, "closing the connection");
      c.closed = true;
    }
  }
}

void DevServer::Refuse(Conn& c, const std::string& why)
{
  LogConn(c, "refused: " + why + "; closing the connection");
  // The peer gets no answer: Poll writes to open connections, so output still waiting here is
  // dropped.
  c.closed = true;
}

void DevServer::Send(Conn& c, const std::vector<BYTE>& bytes)
{
  c.out.insert(c.out.end(), bytes.begin(), bytes.end());
}

void DevServer::SendLater(Conn& c, DWORD delayMs, std::vector<BYTE> bytes, bool closeAfter)
{
  if (delayMs == 0 && c.later.empty()) {
    Send(c, bytes);
    c.closeAfterFlush = c.closeAfterFlush || closeAfter;
    return;
  }
  // The delay counts from the entry before, which keeps the order: a delay of 0 behind a piece due
  // in 500 ms is due at the same moment and goes out right after it.
  DWORD due = c.later.empty() ? GetTickCount() + delayMs : c.later.back().due + delayMs;
  c.later.push_back({due, std::move(bytes), closeAfter});
}

bool DevServer::TakeMessages(Conn& c)
{
  size_t pos = 0;
  while (!c.closed && pos < c.in.size()) {
    const BYTE* p = c.in.data() + pos;
    size_t have = c.in.size() - pos;
    int id = p[0];
    // A negative length marks an unknown id, and 0 says that the length stands in the two bytes
    // after the id. Any other value is the fixed size.
    int len = MsgLength(p[0]);
    if (len < 0) {
      Refuse(c, "unknown message id " + std::to_string(id));
      break;
    }
    if (len == 0) {
      if (have < 3)
        break;
      len = ReadWord(p + 1);
      // The announced length includes the three header bytes. A length of 0 would leave pos where
      // it is and repeat this loop forever.
      if (len < 3) {
        Refuse(c, "message id " + std::to_string(id) + " announces " + std::to_string(len) + " bytes, less than its header");
        break;
      }
    }
    if (have < size_t(len))
      break;
    std::vector<BYTE> msg(p, p + len);
    pos += size_t(len);
    LogConn(c, "<- message id " + std::to_string(id) + ", " + std::to_string(len) + " bytes");
    // The port counts as much as the id: a login sent to the create port ends in Refuse.
    if (!c.create && id == PROTOCOL_USER_LOGIN_EX)
      OnLogin(c, msg.data(), len);
    else if (!c.create && id == PROTOCOL_DATAGATE_PARAM)
      OnListRequest(c, msg.data(), len);
    else if (c.create && id == PROTOCOL_ADDITION_INFO)
      OnCreateCharacter(c, msg.data(), len);
    else
      Refuse(c, "message id " + std::to_string(id) + " is not served on this port");
  }
  // The handled bytes are removed in one go after the loop, not per message; the beginning of an
  // unfinished message moves to the front and waits for more.
  c.in.erase(c.in.begin(), c.in.begin() + std::ptrdiff_t(std::min(pos, c.in.size())));
  return !c.closed;
}

void DevServer::OnLogin(Conn& c, const BYTE* msg, int len)
{
  std::string account, site, scrambled;
  if (len != LOGIN_REQUEST_SIZE) {
    Refuse(c, "login request of " + std::to_string(len) + " bytes instead of 129");
    return;
  }
  // The password field runs from byte 35 to 65. It is compared as raw bytes and not read as a
  // text, so it is enough that its last byte is zero.
  if (!FieldText(msg + 4, 31, account) || msg[65] != 0 || !FieldText(msg + 90, 31, site)) {
    Refuse(c, "login request with a text field that does not end inside it");
    return;
  }
  DWORD version = ReadDword(msg + 66);
  char head[96];
  snprintf(head, sizeof head, "login: kind %d, version 0x%08X, account ", msg[3], version);
  LogConn(c, head + DevShow(account) + (site.empty() ? std::string(", default site") : ", site " + DevShow(site)));
  if (m_Options.silentLogin) {
    LogConn(c, "not answering (silent logins)");
    return;
  }

  std::vector<BYTE> reply(LOGIN_REPLY_HEADER, 0);
  reply[0] = PROTOCOL_REPLY_USER_LOGIN;
  const DevAccount* a = FindAccount(account);
  // The stored password is scrambled for the comparison, so the received one need not be
  // unscrambled. All 31 bytes count, padding included, so a password that merely begins like the
  // right one fails.
  bool passwordOk = a && memcmp(ScrambledField(a->password).data(), msg + 35, 31) == 0;
  auto finish = [&](const char* what) {
    // The length goes in last, when everything behind the header has been appended.
    WriteWord(reply.data() + 1, WORD(reply.size()));
    LogConn(c, std::string("-> login reply: ") + what + ", " + std::to_string(reply.size()) + " bytes");
    Send(c, reply);
  };
  auto refuse = [&](int result, const std::string& reason) {
    reply[3] = BYTE(result);
    reply.insert(reply.end(), reason.begin(), reason.end());
    reply.push_back(0);
    finish(("result " + std::to_string(result) + " \"" + DevShow(reason) + "\"").c_str());
  };
  // An unknown account and a wrong password get the same answer.
  if (!a || !passwordOk) {
    refuse(2, "账号或密码错误！");
    return;
  }
  // The option sends any account to the update server and wins over the account's own address, but
  // not before the password has been checked.
  if (m_Options.refuseVersionAddr != 0 || a->result == 4) {
    DWORD addr = m_Options.refuseVersionAddr ? m_Options.refuseVersionAddr : a->updateAddr;
    reply[3] = 4;
    WriteDword(reply.data() + 8, addr);
    finish(("result 4, update server " + SocketAddressText(addr)).c_str());
    return;
  }
  switch (a->result) {
  case 0: {
    reply[3] = 0;
    WriteDword(reply.data() + 8, a->launch2);
    WriteDword(reply.data() + 12, a->launch1);
    const BYTE* user = reinterpret_cast<const BYTE*>(&a->user);
    reply.insert(reply.end(), user, user + sizeof a->user);
    finish("result 0, logged in");
    return;
  }
  case 6: {
    AdditionPairs pairs(a->form.begin(), a->form.end());
    // The reply's own length is a 16-bit number, so the form gets what the header leaves of 65535
    // bytes. Items that do not fit turn into a refusal instead of a cut form.
    std::vector<BYTE> body(65535 - LOGIN_REPLY_HEADER);
    if (!WriteAddtionPacket(body.data(), int(body.size()), kFormCommand, pairs)) {
      refuse(2, "账号资料过多，无法发送。");
      return;
    }
    // The packet carries its length in bytes 1 and 2; the unused rest of the buffer is cut off
    // before it is appended.
    body.resize(ReadWord(body.data() + 1));
    reply[3] = 6;
    reply.insert(reply.end(), body.begin(), body.end());
    finish(("result 6, a form of " + std::to_string(pairs.size()) + " items").c_str());
    return;
  }
  default:
    refuse(a->result, a->reason);
    return;
  }
}

const std::vector<BYTE>& DevServer::ListBytes()
{
  // A negative listItems means the games from the file, 0 an empty list, and a positive number
  // that many made-up items. An empty list is returned without being built.
  if (!m_ListBytes.empty() || (m_Options.listItems < 0 ? m_Games.empty() : m_Options.listItems == 0))
    return m_ListBytes;
  std::vector<GameListItem> generated;
  const std::vector<GameListItem>* games = &m_Games;
  if (m_Options.listItems >= 0) {
    generated.resize(size_t(m_Options.listItems));
    for (int i = 0; i < m_Options.listItems; ++i) {
      GameListItem& g = generated[size_t(i)];
      g = GameListItem{};
      g.byId = PROTOCOL_SERVERLIST_ITEM;
      // Kind 1 falls on items 0, 1, 51, 101 and so on, and the rest are kind 0.
      g.byKind = i == 0 || i % 50 == 1 ? 1 : 0;
      // Item 301, for example, becomes "Game 301(1)" with the path games\G301\G301.exe.
      std::string name = "Game " + std::to_string(i) + "(" + std::to_string(i % 300) + ")";
      std::string path = "games\\G" + std::to_string(i) + "\\G" + std::to_string(i) + ".exe";
      memcpy(g.szName, name.data(), std::min(name.size(), sizeof g.szName - 1));
      memcpy(g.szPath, path.data(), std::min(path.size(), sizeof g.szPath - 1));
      g.dwServerAddr = SocketLoopbackAddress();
      g.dwParam = DWORD(i);
    }
    games = &generated;
  }
  m_ListBytes.reserve(games->size() * sizeof(GameListItem));
  for (const GameListItem& g : *games) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&g);
    m_ListBytes.insert(m_ListBytes.end(), p, p + sizeof g);
  }
  return m_ListBytes;
}

void DevServer::OnListRequest(Conn& c, const BYTE* msg, int len)
{
  std::string command;
  if (len != LIST_REQUEST_SIZE || !FieldText(msg + 3, 32, command)) {
    Refuse(c, "game-list request of " + std::to_string(len) + " bytes or with an unterminated command");
    return;
  }
  if (command != GAMELIST_ASK_ALL) {
    Refuse(c, "game-list request with the command \"" + DevShow(command) + "\"");
    return;
  }
  const std::vector<BYTE>& list = ListBytes();
  size_t count = list.size() / sizeof(GameListItem);
  LogConn(c, "game-list request: sending " + std::to_string(count) + " items");
  // The direct way needs an empty queue, or the list would overtake pieces that are still waiting
  // for their time.
  if (m_Options.listDelayMs == 0 && !m_Options.dropMidList && c.later.empty()) {
    // Straight into the output: a long list is copied once.
    c.out.reserve(c.out.size() + list.size() + 2);
    c.out.push_back(PROTOCOL_SERVERLIST_START);
    c.out.insert(c.out.end(), list.begin(), list.end());
    c.out.push_back(PROTOCOL_SERVERLIST_END);
    return;
  }
  // A copy, because it is cut or extended below, while the list itself is kept for later requests.
  std::vector<BYTE> items = list;
  SendLater(c, DWORD(m_Options.listDelayMs), {PROTOCOL_SERVERLIST_START}, false);
  if (m_Options.dropMidList) {
    // Of five items two are sent, whole ones, and no end byte follows. The true in SendLater
    // closes the connection once they have gone out.
    items.resize(count / 2 * sizeof(GameListItem));
    LogConn(c, "dropping the connection after " + std::to_string(count / 2) + " items");
    SendLater(c, 0, std::move(items), true);
    return;
  }
  items.push_back(PROTOCOL_SERVERLIST_END);
  SendLater(c, 0, std::move(items), false);
}

void DevServer::OnCreateCharacter(Conn& c, const BYTE* msg, int len)
{
  std::string command;
  AdditionPairs pairs;
  if (!ReadAddtionPacket(msg, len, command, pairs)) {
    Refuse(c, "addition-info message that does not read (" + Hex(msg, std::min(len, 48)) + "...)");
    return;
  }
  std::string shown;
  // The PWD value is masked, as these lines go to the log.
  for (const auto& [key, value] : pairs)
    shown += " " + DevShow(key) + "=" + (key == "PWD" ? std::string("***") : DevShow(value));
  LogConn(c, "addition info \"" + DevShow(command) + "\":" + shown);
  if (command != kCreateCommand) {
    Refuse(c, "addition info with the command \"" + DevShow(command) + "\"");
    return;
  }

  std::string reason;
  // A missing ACCOUNT reads as an empty name. No account has one, since ParseAccounts and the
  // check of the new name below refuse it, so the request ends as a wrong account.
  const std::string& name = pairs["ACCOUNT"];
  DevAccount* a = const_cast<DevAccount*>(FindAccount(name));
  // The password is expected in the login's scrambled form, here as a text. The field's last byte
  // is zero, so building the string stops inside it.
  std::vector<BYTE> expected = ScrambledField(a ? a->password : std::string());
  std::string expectedText(reinterpret_cast<const char*>(expected.data()));  // as a text, up to its first zero
  auto newName = pairs.find("账号");
  auto nick = pairs.find("昵称");
  // The password is checked first, so the answer that a name is taken goes just to someone who
  // knows the account. Keeping one's own name is not a clash.
  if (!a || pairs["PWD"] != expectedText) {
    reason = "账号或密码错误，无法创建角色。";
  } else if (newName != pairs.end() && newName->second != name && FindAccount(newName->second)) {
    reason = "账号“" + newName->second + "”已被使用，请换一个。";
  } else if (newName != pairs.end() && (newName->second.empty() || !FitsField(newName->second, 31))) {
    reason = "新账号的长度不对。";
  } else if (nick != pairs.end() && !FitsField(nick->second, sizeof(UserInfo::szNickName))) {
    reason = "昵称太长。";
  } else {
    // Kept for the rest of the run: the account is complete now.
    DevAccount created = *a;
    created.result = 0;
    created.form.clear();
    if (nick != pairs.end()) {
      // The old nickname is wiped first, or a shorter new one would keep its tail.
      memset(created.user.szNickName, 0, sizeof created.user.szNickName);
      memcpy(created.user.szNickName, nick->second.data(), nick->second.size());
    }
    // The old account is completed as well, so with a changed name both names log in from now on.
    // This has to happen before push_back, which may move the accounts and leave a pointing
    // nowhere.
    a->result = created.result;
    a->user = created.user;
    a->form.clear();
    if (newName != pairs.end() && newName->second != name) {
      created.name = newName->second;
      m_Accounts.push_back(created);
    }
    LogConn(c, "character created for " + DevShow(created.name));
  }
  std::vector<BYTE> reply(UPDATE_INFO_SIZE, 0);
  reply[0] = PROTOCOL_UPDATE_INFO;
  // An empty reason stands for success. The text starts at byte 2 and is cut to leave the last
  // byte zero, so it stays terminated.
  memcpy(reply.data() + 2, reason.data(), std::min<size_t>(reason.size(), UPDATE_INFO_SIZE - 3));
  LogConn(c, "-> update info: " + (reason.empty() ? std::string("created") : "\"" + DevShow(reason) + "\""));
  Send(c, reply);
}
