// TCP sockets over IPv4, non-blocking: the few calls the client socket, the development server
// and the tests need. IPv4 addresses are DWORDs in network byte order.
#pragma once
#include <string>
#include "platform/types.h"

using SocketHandle = int;
constexpr SocketHandle INVALID_SOCKET_HANDLE = -1;

// Starts the socket library asking for a version (major in the low byte, minor in the high byte,
// as MAKEWORD does); 0 on success, with the version the library offers in *version.
int SocketLibraryStart(WORD requested, WORD* version);

// A TCP socket; INVALID_SOCKET_HANDLE on failure.
SocketHandle SocketCreateTcp();
bool SocketSetKeepAlive(SocketHandle s);
bool SocketSetNonBlocking(SocketHandle s);
// Starts a connection to addr:port; the result of a non-blocking start is usually "in progress".
bool SocketConnect(SocketHandle s, DWORD addr, int port);
// The close result (0), or -1.
int SocketClose(SocketHandle s);
// Closes with a reset instead of the orderly close, as a broken connection looks to the peer.
void SocketAbort(SocketHandle s);

enum class SocketIo { Done, WouldBlock, Closed, Failed };
// One receive / send call. *count gets the bytes moved (0 unless Done). A send never raises a
// signal when the peer has gone.
SocketIo SocketRecv(SocketHandle s, void* buffer, int size, int* count);
SocketIo SocketSend(SocketHandle s, const void* data, int size, int* count);

// Zero-timeout test: connected and writable, with no error pending. A connection that failed to
// come up never reports writable.
bool SocketIsWritable(SocketHandle s);

// Waits at most timeoutMs (negative: forever) for any of the sockets; fills the results.
struct SocketPollItem {
  SocketHandle socket = INVALID_SOCKET_HANDLE;
  bool wantRead = true;
  bool wantWrite = false;
  bool readable = false;   // data, a new connection, or the peer's close is waiting
  bool writable = false;
  bool failed = false;     // error or hang-up
};
int SocketPoll(SocketPollItem* items, int count, int timeoutMs);

// A dotted IPv4 address; false when text is not one (names are never resolved here).
bool SocketParseAddress(const char* text, DWORD* addr);
// Resolves a host name (or dotted address) to its first IPv4 address. Blocks.
bool SocketResolve(const char* host, DWORD* addr);
std::string SocketAddressText(DWORD addr);
// The peer of a connected socket.
bool SocketPeerAddress(SocketHandle s, DWORD* addr);
// The first IPv4 address of the local host's name.
bool SocketLocalHostAddress(DWORD* addr);
// 127.0.0.1.
DWORD SocketLoopbackAddress();

// Listening side: a non-blocking socket bound to bindAddr:port (port 0: any free port, reported
// in *boundPort). INVALID_SOCKET_HANDLE on failure.
SocketHandle SocketListen(const char* bindAddr, int port, int* boundPort);
// A non-blocking connected socket, or INVALID_SOCKET_HANDLE when none is waiting.
SocketHandle SocketAccept(SocketHandle listener, DWORD* peerAddr);

// Two connected non-blocking stream sockets of this process (tests and fuzzing feed bytes to the
// client socket through them).
bool SocketPair(SocketHandle pair[2]);

// The error of the last failed call on this thread, and its text.
int SocketLastError();
std::string SocketErrorText(int error);
