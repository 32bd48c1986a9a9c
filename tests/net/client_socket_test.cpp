/*
 * A CClientSocket talks to a ScriptedPeer over loopback, both driven from the test's single
 * thread, so neither side may block and waiting is done by polling. The framing tests write chosen
 * pieces of a byte stream and compare the messages that ReceiveMsg puts together. A message's
 * length comes from the MsgLength table or, for variable ids, from bytes 1 and 2, low byte first
 * and counting the three header bytes. The other tests cover sending, connecting, the reported
 * peer address and network start-up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include "lobby/net/client_socket.h"
#include "lobby/protocol/protocol.h"
#include "tests/net/loopback.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A client connected to a scripted peer.
struct Pair {
  // Connect only starts the connection, so the same thread can go on to accept it and then wait
  // until the client is writable. The checks are EXPECT because gtest's ASSERT macros return from
  // the function, which a constructor doesn't allow. The peer is declared before the client
  // because its port must exist first.
  explicit Pair(int bufferSize = 65536) : client(MsgLength, bufferSize)
  {
    EXPECT_TRUE(client.Connect("127.0.0.1", peer.Port()));
    EXPECT_TRUE(peer.Accept());
    EXPECT_TRUE(WaitFor([&] { return client.IsWritable(); }));
  }
  // Calls ReceiveMsg for a while, collecting whatever messages it returns.
  void Drain(std::vector<Bytes>& got, int ms = 30)
  {
    // Runs for the full time even after messages have come, so a surplus message is caught as
    // well. A null result only means that no message is complete yet.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (BYTE* m = client.ReceiveMsg())
        got.emplace_back(m, m + client.GetMsgLen());
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ScriptedPeer peer;
  CClientSocket client;
};

Bytes Item72()
{
  Bytes item(72, 0x41);
  item[0] = PROTOCOL_SERVERLIST_ITEM;
  item[1] = 0xFF;  // read as a length this would announce 65535 bytes
  item[2] = 0xFF;
  return item;
}

Bytes Cat(Bytes a, const Bytes& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One scripted stream and its outcome. A null error leaves LastSocketError unchecked, and
// openAfter tells a refusal that keeps the connection from one that drops it.
struct FramingCase {
  const char* name;
  int bufferSize;
  std::vector<Bytes> chunks;  // written one after the other, the client polling in between
  bool peerCloses;
  std::vector<Bytes> expected;
  bool openAfter;
  const char* error;  // LastSocketError afterwards, when it matters
};

}  // namespace

TEST(ClientSocketFraming, AssemblesSplitsAndRefusesBadFrames)
{
  Bytes item = Item72();
  // In the first row 0x16, 0x05, 0x00 announces 5 bytes, so two follow the header. The
  // small-buffer row sends 3 * 72 + 1 = 217 bytes through 100, so finished messages must make room
  // for the next. A length of 256 in a buffer of 64 can never be completed and is refused with the
  // socket left open, while a length of 2, below the header's own 3, closes it.
  const FramingCase cases[] = {
      {"header split in two", 65536, {{0x16, 0x05}, {0x00, 0xAA, 0xBB}}, false, {{0x16, 0x05, 0x00, 0xAA, 0xBB}}, true, nullptr},
      {"header byte by byte", 65536, {{0x16}, {0x06}, {0x00}, {1, 2}, {3}}, false, {{0x16, 0x06, 0x00, 1, 2, 3}}, true, nullptr},
      {"fixed length, no length field", 65536, {Bytes(item.begin(), item.begin() + 2), Bytes(item.begin() + 2, item.begin() + 40), Bytes(item.begin() + 40, item.end())},
       false, {item}, true, nullptr},
      {"fixed item filling the buffer exactly", 72, {item}, false, {item}, true, nullptr},
      {"messages crossing the end of a small buffer", 100, {Cat(Cat(Cat(item, item), item), {0x26})}, false,
       {item, item, item, {0x26}}, true, nullptr},
      {"two messages in one write", 65536, {{0x24, 0x26}}, false, {{0x24}, {0x26}}, true, nullptr},
      {"unknown id is a message of one byte", 65536, {{0xC8, 0x24}}, false, {{0xC8}, {0x24}}, true, nullptr},
      {"header larger than the buffer", 64, {{0x16, 0x00, 0x01, 1, 2, 3}}, false, {}, true,
       "CClientSocket::nMsgSize >= m_nRcvSize,buffer will overflow!"},
      {"header announcing less than itself", 65536, {{0x16, 0x02, 0x00, 0x16, 0x03, 0x00}}, false, {}, false,
       "CClientSocket::nMsgSize < 3,bad message header!"},
      {"peer closes mid-message", 65536, {{0x16, 0x10, 0x00, 1, 2, 3}}, true, {}, false, nullptr},
      {"peer closes mid-header", 65536, {{0x16, 0x10}}, true, {}, false, nullptr},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The error text outlives a connection, so one left by an earlier row could satisfy this row's
    // check.
    SetLastSocketError("");
    Pair p(c.bufferSize);
    std::vector<Bytes> got;
    for (const Bytes& chunk : c.chunks) {
      ASSERT_TRUE(p.peer.Write(chunk));
      p.Drain(got);
    }
    if (c.peerCloses)
      p.peer.Close();
    // Gives the client longer than a normal poll, so that it also notices a close by the peer.
    p.Drain(got, 60);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(p.client.IsOpen(), c.openAfter);
    if (c.error) {
      EXPECT_EQ(GetLastSocketError(), c.error);
    }
  }
}

TEST(ClientSocketFraming, OverflowKeepsRefusingUntilClosed)
{
  Pair p(64);
  ASSERT_TRUE(p.peer.Write(Bytes{0x16, 0x00, 0x01}));
  std::vector<Bytes> got;
  p.Drain(got);
  // 0x24 is a complete message of one byte, but it lies behind a header that is never consumed.
  ASSERT_TRUE(p.peer.Write(Bytes{0x24}));
  p.Drain(got);
  EXPECT_TRUE(got.empty());  // the start message behind the oversized one is never reached
  EXPECT_TRUE(p.client.IsOpen());
}

TEST(ClientSocketFraming, NoBufferMeansBufferFull)
{
  CClientSocket client(MsgLength, 0);
  // With size 0 the fill level 0 already reaches the limit. The client was never connected, so the
  // buffer is checked before the socket.
  EXPECT_EQ(client.m_nRcvSize, 0);
  EXPECT_EQ(client.ReceiveMsg(), nullptr);
  EXPECT_EQ(GetLastSocketError(), "CClientSocket::m_nLen >= m_nRcvSize,buffer full!");
}

TEST(ClientSocketSend, LengthFromArgumentTableOrHeader)
{
  Bytes variable = {0x21, 0x05, 0x00, 'a', 'b', 'c', 'd'};  // id 33 announces 5 of 7 bytes
  Bytes item = Item72();
  // A length of 0 asks SendMsg to find it out, and any other value wins over the header: the first
  // row sends 4 bytes although its header says 5.
  struct Case {
    const char* name;
    Bytes data;
    int length;
    size_t expectSent;
  } cases[] = {
      {"explicit length", variable, 4, 4},
      {"fixed length from the table", item, 0, 72},
      {"one-byte id from the table", {PROTOCOL_SERVERLIST_END, 9, 9}, 0, 1},
      {"length from bytes 1-2", variable, 0, 5},
  };
  // All rows share one connection, so a byte too many would turn up at the front of the next row's
  // data. The read after the loop does the same for the last row.
  Pair p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(p.client.SendMsg(c.data.data(), c.length));
    Bytes got;
    ASSERT_TRUE(p.peer.Read(c.expectSent, got));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), c.data.begin()));
  }
  // Nothing more arrived than asked for.
  Bytes extra;
  EXPECT_FALSE(p.peer.Read(1, extra, 50));
}

TEST(ClientSocketSend, FailureClosesTheConnection)
{
  Pair p;
  unsigned char unknown[] = {0xC8, 0, 0};
  EXPECT_FALSE(p.client.SendMsg(unknown, 0));  // an unknown id has no length to send
  EXPECT_FALSE(p.client.IsOpen());
  // An explicit length would do for this id, but the failure before has already closed the socket.
  EXPECT_FALSE(p.client.SendMsg(unknown, 3));
  EXPECT_EQ(p.client.CloseSocket(), -1);
}

TEST(ClientSocketConnect, NobodyListeningStillStartsButNeverWritable)
{
  // Listening and then stopping yields a port number on which nobody answers.
  ScriptedPeer gone;
  int port = gone.Port();
  gone.StopListening();
  CClientSocket client(MsgLength, 65536);
  // Success here means only that the attempt has begun. A refused connection shows itself by never
  // becoming writable.
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  EXPECT_EQ(client.GetPort(), port);
  EXPECT_FALSE(WaitFor([&] { return client.IsWritable(); }, 200));
  EXPECT_EQ(client.CloseSocket(), 0);
  EXPECT_EQ(client.CloseSocket(), -1);
}

TEST(ClientSocketConnect, UnresolvableNameFailsWithItsText)
{
  CClientSocket client(MsgLength, 65536);
  // The top-level name "invalid" is reserved and never resolves, so this doesn't depend on the
  // network the test runs in.
  EXPECT_FALSE(client.Connect("nohost.hallgate.invalid", 28888));
  EXPECT_EQ(GetLastSocketError(), "帐号服务器的域名.");
  EXPECT_FALSE(client.IsOpen());
  EXPECT_FALSE(client.IsWritable());
}

TEST(ClientSocketPeer, LoopbackPeerIsReportedAsTheLocalHost)
{
  Pair p;
  DWORD local = 0;
  ASSERT_TRUE(SocketLocalHostAddress(&local));
  EXPECT_EQ(p.client.GetPeerAddr(), local);

  p.client.CloseSocket();
  EXPECT_EQ(p.client.GetPeerAddr(), 0u);

  // Any other peer is reported as it is (127.0.0.2 is loopback too, but not 127.0.0.1).
  int port = 0;
  // Port 0 lets the system choose, and the choice comes back in port. No accept is needed below,
  // since the system completes the connection for a listening socket.
  SocketHandle listener = SocketListen("127.0.0.2", 0, &port);
  ASSERT_NE(listener, INVALID_SOCKET_HANDLE);
  CClientSocket other(MsgLength, 64);
  ASSERT_TRUE(other.Connect("127.0.0.2", port));
  EXPECT_TRUE(WaitFor([&] { return other.IsWritable(); }));
  DWORD expected = 0;
  ASSERT_TRUE(SocketParseAddress("127.0.0.2", &expected));
  EXPECT_EQ(other.GetPeerAddr(), expected);
  other.CloseSocket();
  SocketClose(listener);
}

TEST(InitNetwork, SucceedsHereAndKeepsBothFailureTexts)
{
  EXPECT_TRUE(InitNetwork());
  // The low byte of the version is the major number, so 0x0101 is 1.1, 0x0202 is 2.2 and 0x0001 is
  // 1.0. A non-zero result is refused even with the right version.
  struct Case {
    int result;
    WORD version;
    bool ok;
    const char* text;
  } cases[] = {
      {0, 0x0101, true, nullptr},
      {10091, 0x0101, false, "ERROR: Init WSAStartup() failed."},
      {0, 0x0202, false, "ERROR: WSAStartup Version not match 1.1"},
      {0, 0x0001, false, "ERROR: WSAStartup Version not match 1.1"},
  };
  for (const Case& c : cases) {
    // A static can be used in the lambda without being captured, and only a lambda without
    // captures converts to a plain function pointer. It is set anew for each row.
    static const Case* current;
    current = &c;
    SetLastSocketError("");
    bool ok = InitNetwork([](WORD, WORD* v) {
      *v = current->version;
      return current->result;
    });
    EXPECT_EQ(ok, c.ok);
    if (c.text) {
      EXPECT_EQ(GetLastSocketError(), c.text);
    }
  }
}
