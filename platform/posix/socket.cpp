/*
 * Gives the program IPv4 TCP sockets over the POSIX calls, with addresses passed as a DWORD in
 * network byte order. Failing system calls go through one helper that saves errno for the calling
 * thread, to be read back afterwards as a number or text. Sends and receives report their outcome
 * as a SocketIo value, so a caller can tell "try later" from a closed or broken connection.
 * Connecting, polling and transferring are separate steps, which lets one thread serve several
 * non-blocking sockets.
 */
#include "platform/socket.h"

#include "platform/dib.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// One value per thread, so a failure on one thread doesn't overwrite another's. Success doesn't
// clear it: it means something only right after a call that reported failure.
thread_local int t_lastError = 0;

// Returns false so that it can end an expression such as "call == 0 || Fail()". It must run before
// anything else can change errno, and leaves errno itself as it was.
bool Fail()
{
  t_lastError = errno;
  return false;
}

// Only the port is converted: addr is already in network order, and swapping it again would
// reverse the address.
sockaddr_in MakeAddress(DWORD addr, int port)
{
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = addr;
  return sa;
}

}  // namespace

int SocketLibraryStart(WORD requested, WORD* version)
{
  // The sockets need no start-up here; the library offers whatever version is asked for.
  if (version)
    *version = requested;
  return 0;
}

SocketHandle SocketCreateTcp()
{
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0)
    Fail();
  return s < 0 ? INVALID_SOCKET_HANDLE : s;
}

bool SocketSetKeepAlive(SocketHandle s)
{
  int on = 1;
  return setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 || Fail();
}

bool SocketSetNonBlocking(SocketHandle s)
{
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0)
    return Fail();
  return fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0 || Fail();
}

// True means connected or, on a non-blocking socket, merely under way (EINPROGRESS). In the second
// case SocketIsWritable tells when the connection is up.
bool SocketConnect(SocketHandle s, DWORD addr, int port)
{
  sockaddr_in sa = MakeAddress(addr, port);
  if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
    return true;
  return errno == EINPROGRESS ? true : Fail();
}

int SocketClose(SocketHandle s)
{
  if (s == INVALID_SOCKET_HANDLE)
    return -1;
  if (close(s) == 0)
    return 0;
  Fail();
  return -1;
}

void SocketAbort(SocketHandle s)
{
  if (s == INVALID_SOCKET_HANDLE)
    return;
  // Lingering on with a time of zero makes close drop unsent data and reset the connection instead
  // of ending it in the normal way.
  linger l{1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(s);
}

SocketIo SocketRecv(SocketHandle s, void* buffer, int size, int* count)
{
  *count = 0;
  // Without this, a zero-byte recv would return 0 and be taken for the peer's close below.
  if (size <= 0)
    return SocketIo::Done;
  for (;;) {
    ssize_t n = recv(s, buffer, size_t(size), 0);
    if (n > 0) {
      *count = int(n);
      return SocketIo::Done;
    }
    if (n == 0)
      return SocketIo::Closed;
    if (errno == EINTR)
      continue;
    Fail();
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? SocketIo::WouldBlock : SocketIo::Failed;
  }
}

// Done may cover only part of the data: *count says how much was taken, and the caller must send
// the rest again.
SocketIo SocketSend(SocketHandle s, const void* data, int size, int* count)
{
  *count = 0;
  if (size <= 0)
    return SocketIo::Done;
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE would by
    // default end the process.
    ssize_t n = send(s, data, size_t(size), MSG_NOSIGNAL);
    if (n >= 0) {
      *count = int(n);
      return SocketIo::Done;
    }
    if (errno == EINTR)
      continue;
    Fail();
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return SocketIo::WouldBlock;
    return (errno == EPIPE || errno == ECONNRESET) ? SocketIo::Closed : SocketIo::Failed;
  }
}

bool SocketIsWritable(SocketHandle s)
{
  if (s == INVALID_SOCKET_HANDLE)
    return false;
  pollfd p{s, POLLOUT, 0};
  if (poll(&p, 1, 0) != 1)
    return false;
  // A failed connection attempt reports POLLOUT together with an error; that is not writable.
  return (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

int SocketPoll(SocketPollItem* items, int count, int timeoutMs)
{
  std::vector<pollfd> fds(size_t(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    fds[size_t(i)].fd = items[i].socket;
    fds[size_t(i)].events = short((items[i].wantRead ? POLLIN : 0) | (items[i].wantWrite ? POLLOUT : 0));
    fds[size_t(i)].revents = 0;
  }
  int n;
  do {
    n = poll(fds.data(), nfds_t(count), timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    Fail();
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    short r = fds[size_t(i)].revents;
    // A hang-up counts as readable so that the caller goes on to SocketRecv, which delivers what
    // is left and then reports Closed.
    items[i].readable = (r & (POLLIN | POLLHUP)) != 0;
    items[i].writable = (r & POLLOUT) != 0;
    items[i].failed = (r & (POLLERR | POLLNVAL)) != 0;
  }
  return n;
}

bool SocketParseAddress(const char* text, DWORD* addr)
{
  in_addr a{};
  if (!text || inet_pton(AF_INET, text, &a) != 1)
    return false;
  *addr = a.s_addr;
  return true;
}

bool SocketResolve(const char* host, DWORD* addr)
{
  if (!host || !*host)
    return false;
  if (SocketParseAddress(host, addr))
    return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) {
    // getaddrinfo reports through its own codes, not errno, so a fixed errno value stands for
    // every failed lookup.
    t_lastError = EHOSTUNREACH;
    return false;
  }
  bool found = false;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET) {
      *addr = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
      found = true;
      break;
    }
  }
  freeaddrinfo(list);
  return found;
}

std::string SocketAddressText(DWORD addr)
{
  in_addr a{};
  a.s_addr = addr;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

bool SocketPeerAddress(SocketHandle s, DWORD* addr)
{
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (s == INVALID_SOCKET_HANDLE) {
    t_lastError = EBADF;
    return false;
  }
  if (getpeername(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
    return Fail();
  *addr = sa.sin_addr.s_addr;
  return true;
}

bool SocketLocalHostAddress(DWORD* addr)
{
  char name[256] = {};
  // The last byte stays zero, as a name cut to fit may come back without a terminator.
  if (gethostname(name, sizeof name - 1) != 0)
    return Fail();
  return SocketResolve(name, addr);
}

DWORD SocketLoopbackAddress()
{
  // The result is in network order, like the other addresses here: the bytes 7F 00 00 01, which a
  // little-endian machine reads as 0x0100007F.
  return htonl(INADDR_LOOPBACK);
}

// Port 0 lets the kernel choose a free port; *boundPort then receives the real one, read back with
// getsockname. bindAddr must be a numeric address, since no name lookup is done.
SocketHandle SocketListen(const char* bindAddr, int port, int* boundPort)
{
  DWORD addr = 0;
  if (!SocketParseAddress(bindAddr, &addr)) {
    t_lastError = EINVAL;
    return INVALID_SOCKET_HANDLE;
  }
  SocketHandle s = SocketCreateTcp();
  if (s == INVALID_SOCKET_HANDLE)
    return s;
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa = MakeAddress(addr, port);
  if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(s, 64) != 0 ||
      !SocketSetNonBlocking(s)) {
    // Saved before close, which could replace errno with its own.
    Fail();
    close(s);
    return INVALID_SOCKET_HANDLE;
  }
  if (boundPort) {
    socklen_t len = sizeof sa;
    getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
    *boundPort = ntohs(sa.sin_port);
  }
  return s;
}

SocketHandle SocketAccept(SocketHandle listener, DWORD* peerAddr)
{
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int s;
  do {
    // On Linux an accepted socket doesn't inherit the listener's non-blocking mode, so both flags
    // are asked for here.
    s = accept4(listener, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) {
    Fail();
    return INVALID_SOCKET_HANDLE;
  }
  if (peerAddr)
    *peerAddr = sa.sin_addr.s_addr;
  return s;
}

bool SocketPair(SocketHandle pair[2])
{
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
    return Fail();
  pair[0] = fds[0];
  pair[1] = fds[1];
  return true;
}

int SocketLastError()
{
  return t_lastError;
}

std::string SocketErrorText(int error) { return SystemErrorText(error); }
