// A scripted peer on loopback for the network tests: a listening socket on a free port, and
// the connection it accepts, driven step by step from the test's own thread.
#pragma once
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "platform/socket.h"

template <typename F>
bool WaitFor(F done, int ms = 3000)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class ScriptedPeer {
public:
  ScriptedPeer() { m_listener = SocketListen("127.0.0.1", 0, &m_port); }
  ~ScriptedPeer()
  {
    Close();
    StopListening();
  }
  int Port() const { return m_port; }
  bool Listening() const { return m_listener != INVALID_SOCKET_HANDLE; }
  void StopListening()
  {
    SocketClose(m_listener);
    m_listener = INVALID_SOCKET_HANDLE;
  }

  // Waits for the next connection (the previous one is closed).
  bool Accept(int ms = 3000)
  {
    Close();
    return WaitFor([&] { return (m_conn = SocketAccept(m_listener, nullptr)) != INVALID_SOCKET_HANDLE; }, ms);
  }
  bool Connected() const { return m_conn != INVALID_SOCKET_HANDLE; }

  // Reads exactly n bytes (waiting up to ms).
  bool Read(size_t n, std::vector<unsigned char>& out, int ms = 3000)
  {
    out.clear();
    return WaitFor(
        [&] {
          unsigned char buffer[4096];
          int got = 0;
          size_t want = std::min(n - out.size(), sizeof buffer);
          if (want && SocketRecv(m_conn, buffer, int(want), &got) == SocketIo::Done)
            out.insert(out.end(), buffer, buffer + got);
          return out.size() == n;
        },
        ms);
  }
  // True when the other side has closed the connection (a read sees its end).
  bool SeesClose(int ms = 3000)
  {
    return WaitFor(
        [&] {
          unsigned char b;
          int got = 0;
          SocketIo io = SocketRecv(m_conn, &b, 1, &got);
          return io == SocketIo::Closed || io == SocketIo::Failed;
        },
        ms);
  }
  bool Write(const std::vector<unsigned char>& bytes) { return Write(bytes.data(), bytes.size()); }
  bool Write(const void* data, size_t n)
  {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    return WaitFor([&] {
      int sent = 0;
      SocketIo io = SocketSend(m_conn, p + done, int(n - done), &sent);
      if (io == SocketIo::Done)
        done += size_t(sent);
      return done == n || (io != SocketIo::Done && io != SocketIo::WouldBlock);
    }) && done == n;
  }
  void Close()
  {
    SocketClose(m_conn);
    m_conn = INVALID_SOCKET_HANDLE;
  }
  // Closes with a reset, as a broken connection looks.
  void Abort()
  {
    SocketAbort(m_conn);
    m_conn = INVALID_SOCKET_HANDLE;
  }

private:
  SocketHandle m_listener = INVALID_SOCKET_HANDLE;
  SocketHandle m_conn = INVALID_SOCKET_HANDLE;
  int m_port = 0;
};
