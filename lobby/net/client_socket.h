// The lobby's TCP client: one non-blocking connection, polled by its owner, with a receive
// buffer that assembles one framed message at a time.
#pragma once
#include <string>
#include "platform/socket.h"
#include "platform/types.h"

// Message id -> total length: > 0 fixed, 0 carried in bytes 1-2 (little-endian), -1 unknown.
using MsgLengthFunc = int (*)(BYTE id);
using SocketLibraryStartFunc = int (*)(WORD requested, WORD* version);

// Starts the socket library asking for version 1.1. On failure LastSocketError says why.
// Tests may pass their own start function.
bool InitNetwork(SocketLibraryStartFunc start = SocketLibraryStart);

// The process-wide text of the last socket failure (at most 255 characters).
std::string GetLastSocketError();
void SetLastSocketError(const char* text);

class CClientSocket {
public:
  CClientSocket(MsgLengthFunc lengthFunc, int bufferSize);
  ~CClientSocket();
  CClientSocket(const CClientSocket&) = delete;
  CClientSocket& operator=(const CClientSocket&) = delete;

  // Starts connecting to host (dotted address or name) and returns at once; the owner polls
  // IsWritable to learn whether the connection came up.
  bool Connect(const char* host, int port);
  // Takes a socket that is already connected (tests and fuzzing use a socket pair).
  void Attach(SocketHandle connected);
  // The receive buffer holding one complete message, or nullptr. Valid until the next call.
  BYTE* ReceiveMsg();
  // Length of the message the last ReceiveMsg returned (0 after a call that returned none).
  int GetMsgLen() const { return m_nMsgLen; }
  // length 0: taken from the message itself. A partial or failed send closes the connection.
  bool SendMsg(const void* data, int length);
  // The close result, or -1 when already closed.
  int CloseSocket();
  bool IsWritable();
  bool IsOpen() const { return m_hSocket != INVALID_SOCKET_HANDLE; }
  // The peer's IPv4 address (network order); a loopback peer is reported as the local host's
  // own address. 0 on failure (the connection is closed then).
  DWORD GetPeerAddr();
  int GetPort() const { return m_nPort; }
  // Whether the stream stopped making sense (a length shorter than its header, or longer than the
  // buffer): the owner reports a data error rather than a lost connection. Cleared by Connect.
  bool HasBadData() const { return m_bBadData; }

private:
  // One receive call for at least want more bytes (more when more has arrived); false when
  // none came (closing the connection unless the call would have blocked).
  bool Receive(int want);

  SocketHandle m_hSocket = INVALID_SOCKET_HANDLE;
  BYTE* m_pRcvBuf = nullptr;

public:
  int m_nLen = 0;      // bytes received from the start of the current message on
  int m_nPort = 0;
  int m_nRcvSize = 0;  // 0 when the buffer could not be allocated

private:
  MsgLengthFunc m_pfnMsgLength;
  int m_nStart = 0;     // where the current message starts in the buffer
  int m_nReturned = 0;  // length of the message handed out last, dropped at the next call
  int m_nMsgLen = 0;
  bool m_bBadData = false;
};
