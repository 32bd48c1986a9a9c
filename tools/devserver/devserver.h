// The development account server: the lobby's login, game-list and create-character exchanges
// on loopback, from plain text files, with faults to inject for tests.
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "lobby/protocol/protocol.h"
#include "platform/socket.h"

struct DevAccount {
  std::string name;       // GBK
  std::string password;   // GBK, plain
  int result = 0;         // the login result this account gets
  DWORD launch1 = 0;      // result 0
  DWORD launch2 = 0;
  UserInfo user{};
  DWORD updateAddr = 0;   // result 4 (network order)
  std::vector<std::pair<std::string, std::string>> form;  // result 6: item -> current value
  std::string reason;     // other results
};

struct DevServerOptions {
  std::string bindAddress = "127.0.0.1";
  int loginPort = 28887;   // 0: any free port
  int createPort = 17777;
  std::string dataFolder;  // accounts.txt and games.txt (native path)
  // Faults.
  bool silentLogin = false;  // accept logins, never answer them
  int listDelayMs = 0;       // pause before the list's start message
  bool dropMidList = false;  // close the connection halfway through the list
  bool splitWrites = false;  // send everything in pieces of a few bytes
  int listItems = -1;        // >= 0: a generated list of that many games instead of games.txt
  DWORD refuseVersionAddr = 0;  // non-zero: every login is refused as an old version (result 4)
};

class DevServer {
public:
  using LogSink = std::function<void(const std::string& line)>;  // UTF-8 lines

  explicit DevServer(DevServerOptions options);
  ~DevServer();

  // Reads accounts.txt and games.txt from the data folder. False with a reason.
  bool LoadData(std::string& error);
  // Parsers of the two files (UTF-8 text in, GBK records out); false with "line N: why".
  static bool ParseAccounts(const std::string& text, std::vector<DevAccount>& out, std::string& error);
  static bool ParseGames(const std::string& text, std::vector<GameListItem>& out, std::string& error);

  // Opens both listening sockets.
  bool Listen(std::string& error);
  int LoginPort() const { return m_nLoginPort; }
  int CreatePort() const { return m_nCreatePort; }

  // Serves for at most timeoutMs (one poll round); Run serves until stop is set.
  void Poll(int timeoutMs);
  void Run(const std::atomic<bool>& stop);

  void SetLog(LogSink sink) { m_Log = std::move(sink); }
  std::vector<DevAccount>& Accounts() { return m_Accounts; }
  std::vector<GameListItem>& Games()
  {
    m_ListBytes.clear();
    return m_Games;
  }
  DevServerOptions& Options() { return m_Options; }
  const DevAccount* FindAccount(const std::string& name) const;
  int ConnectionCount() const { return int(m_Conns.size()); }

private:
  struct Pending {
    DWORD due;
    std::vector<BYTE> bytes;
    bool closeAfter;
  };
  struct Conn {
    int id = 0;
    SocketHandle socket = INVALID_SOCKET_HANDLE;
    bool create = false;  // the create-character port
    std::vector<BYTE> in;
    std::vector<BYTE> out;
    size_t outPos = 0;
    bool closeAfterFlush = false;
    bool closed = false;
    std::deque<Pending> later;
  };

  void Log(const std::string& line);
  void LogConn(const Conn& c, const std::string& text);
  void Accept(SocketHandle listener, bool create);
  void ReadFrom(Conn& c);
  void WriteTo(Conn& c);
  void Refuse(Conn& c, const std::string& why);
  bool TakeMessages(Conn& c);
  void OnLogin(Conn& c, const BYTE* msg, int len);
  void OnListRequest(Conn& c, const BYTE* msg, int len);
  void OnCreateCharacter(Conn& c, const BYTE* msg, int len);
  void Send(Conn& c, const std::vector<BYTE>& bytes);
  void SendLater(Conn& c, DWORD delayMs, std::vector<BYTE> bytes, bool closeAfter);
  const std::vector<BYTE>& ListBytes();  // the items as sent, made once

  DevServerOptions m_Options;
  LogSink m_Log;
  std::vector<DevAccount> m_Accounts;
  std::vector<GameListItem> m_Games;
  std::vector<BYTE> m_ListBytes;
  SocketHandle m_hLogin = INVALID_SOCKET_HANDLE;
  SocketHandle m_hCreate = INVALID_SOCKET_HANDLE;
  int m_nLoginPort = 0;
  int m_nCreatePort = 0;
  int m_nNextId = 1;
  std::vector<std::unique_ptr<Conn>> m_Conns;
};

// "text" as it appears in a log line: GBK converted to UTF-8.
std::string DevShow(const std::string& gbk);
