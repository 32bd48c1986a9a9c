#include "lobby/net/client_socket.h"

#include <cstring>
#include <mutex>
#include <new>
#include "base/log.h"

namespace {

std::mutex g_errorLock;
char g_lastSocketError[256] = "";

}  // namespace

std::string GetLastSocketError()
{
  std::lock_guard<std::mutex> guard(g_errorLock);
  return g_lastSocketError;
}

void SetLastSocketError(const char* text)
{
  std::lock_guard<std::mutex> guard(g_errorLock);
  size_t n = text ? strnlen(text, sizeof g_lastSocketError - 1) : 0;
  memcpy(g_lastSocketError, text ? text : "", n);
  g_lastSocketError[n] = 0;
}

bool InitNetwork(SocketLibraryStartFunc start)
{
  WORD version = 0;
  if (start(0x0101, &version) != 0) {
    SetLastSocketError("ERROR: Init WSAStartup() failed.");
    return false;
  }
  if ((version & 0xFF) != 1 || (version >> 8) != 1) {
    SetLastSocketError("ERROR: WSAStartup Version not match 1.1");
    return false;
  }
  return true;
}

CClientSocket::CClientSocket(MsgLengthFunc lengthFunc, int bufferSize) : m_pfnMsgLength(lengthFunc)
{
  if (bufferSize > 0) {
    m_pRcvBuf = new (std::nothrow) BYTE[size_t(bufferSize)];
    if (m_pRcvBuf)
      m_nRcvSize = bufferSize;
  }
}

CClientSocket::~CClientSocket()
{
  CloseSocket();
  delete[] m_pRcvBuf;
}

bool CClientSocket::Connect(const char* host, int port)
{
  CloseSocket();
  SocketHandle s = SocketCreateTcp();
  if (s == INVALID_SOCKET_HANDLE) {
    SetLastSocketError("Init socket() failed.");
    return false;
  }
  m_nLen = 0;
  m_nStart = 0;
  m_nReturned = 0;
  m_bBadData = false;
  m_nPort = port;
  if (!SocketSetKeepAlive(s)) {
    SetLastSocketError("Init setsockopt() failed.");
    SocketClose(s);
    return false;
  }
  if (!SocketSetNonBlocking(s)) {
    SetLastSocketError("Init ioctlsocket() failed.");
    SocketClose(s);
    return false;
  }
  DWORD addr = 0;
  if (!SocketParseAddress(host, &addr) && !SocketResolve(host, &addr)) {
    SetLastSocketError("帐号服务器的域名.");
    SocketClose(s);
    return false;
  }
  SocketConnect(s, addr, port);  // in progress; the owner polls IsWritable
  m_hSocket = s;
  return true;
}

void CClientSocket::Attach(SocketHandle connected)
{
  CloseSocket();
  m_bBadData = false;
  m_hSocket = connected;
}

bool CClientSocket::Receive(int want)
{
  // Whatever has arrived is taken in one call, as far as the buffer goes: a list of thousands
  // of small messages then costs a few receive calls instead of two per message. The message
  // being assembled moves to the front when it would not fit behind.
  if (m_nStart + m_nLen + want > m_nRcvSize && m_nStart > 0) {
    memmove(m_pRcvBuf, m_pRcvBuf + m_nStart, size_t(m_nLen));
    m_nStart = 0;
  }
  int room = m_nRcvSize - m_nStart - m_nLen;
  if (room <= 0) {  // only a buffer smaller than a header can get here
    SetLastSocketError("CClientSocket::nMsgSize >= m_nRcvSize,buffer will overflow!");
    return false;
  }
  int got = 0;
  SocketIo io = SocketRecv(m_hSocket, m_pRcvBuf + m_nStart + m_nLen, room, &got);
  if (io == SocketIo::Done && got > 0) {
    m_nLen += got;
    return true;
  }
  if (io != SocketIo::WouldBlock)
    CloseSocket();
  return false;
}

BYTE* CClientSocket::ReceiveMsg()
{
  m_nMsgLen = 0;
  // The message handed out last time is done with now.
  m_nStart += m_nReturned;
  m_nLen -= m_nReturned;
  m_nReturned = 0;
  if (m_nLen == 0)
    m_nStart = 0;
  if (m_nRcvSize <= 0) {
    SetLastSocketError("CClientSocket::m_nLen >= m_nRcvSize,buffer full!");
    return nullptr;
  }
  if (m_hSocket == INVALID_SOCKET_HANDLE)
    return nullptr;
  if (m_nLen == 0 && !Receive(1))
    return nullptr;
  BYTE* msg = m_pRcvBuf + m_nStart;
  int nMsgSize = m_pfnMsgLength(msg[0]);
  if (nMsgSize == 0) {
    if (m_nLen < 3) {
      if (!Receive(3 - m_nLen) || m_nLen < 3)
        return nullptr;
      msg = m_pRcvBuf + m_nStart;
    }
    nMsgSize = msg[1] | (msg[2] << 8);
    if (nMsgSize < 3) {
      // A length that does not even cover its own header: the stream cannot be framed any
      // further, and handing out the 3 bytes would let the owner read stale buffer contents.
      SetLastSocketError("CClientSocket::nMsgSize < 3,bad message header!");
      m_bBadData = true;
      CloseSocket();
      return nullptr;
    }
  }
  if (m_nLen < nMsgSize) {
    if (nMsgSize > m_nRcvSize) {
      SetLastSocketError("CClientSocket::nMsgSize >= m_nRcvSize,buffer will overflow!");
      m_bBadData = true;
      return nullptr;
    }
    if (!Receive(nMsgSize - m_nLen))
      return nullptr;
  }
  if (m_nLen < nMsgSize)
    return nullptr;
  // An unknown id (-1) is a message of just its id byte.
  m_nMsgLen = nMsgSize > 0 ? nMsgSize : 1;
  m_nReturned = m_nMsgLen;
  return m_pRcvBuf + m_nStart;
}

bool CClientSocket::SendMsg(const void* data, int length)
{
  const BYTE* bytes = static_cast<const BYTE*>(data);
  int n = length;
  if (n == 0) {
    n = m_pfnMsgLength(bytes[0]);
    if (n == 0)
      n = bytes[1] | (bytes[2] << 8);
  }
  int sent = 0;
  if (n <= 0 || m_hSocket == INVALID_SOCKET_HANDLE ||
      SocketSend(m_hSocket, bytes, n, &sent) != SocketIo::Done || sent != n) {
    CloseSocket();
    return false;
  }
  return true;
}

int CClientSocket::CloseSocket()
{
  // What was received and not yet handed out goes with the connection.
  m_nLen = 0;
  m_nStart = 0;
  m_nReturned = 0;
  if (m_hSocket == INVALID_SOCKET_HANDLE)
    return -1;
  int result = SocketClose(m_hSocket);
  m_hSocket = INVALID_SOCKET_HANDLE;
  return result;
}

bool CClientSocket::IsWritable()
{
  return SocketIsWritable(m_hSocket);
}

DWORD CClientSocket::GetPeerAddr()
{
  DWORD addr = 0;
  if (!SocketPeerAddress(m_hSocket, &addr)) {
    LogPrint(0, "ERROR: getpeername()错误.");
    CloseSocket();
    return 0;
  }
  DWORD local = 0;
  if (addr == SocketLoopbackAddress() && SocketLocalHostAddress(&local))
    return local;
  return addr;
}
