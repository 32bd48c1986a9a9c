// The framing of received bytes: whatever pieces the stream arrives in and whatever the buffer
// size, the messages handed out are exactly the complete frames at the start of the stream, in
// order, each of the length its id gives, and nothing else.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "lobby/net/client_socket.h"
#include "lobby/protocol/protocol.h"

void LogPrint(int, const char*, ...) {}

namespace {

struct Frame {
  size_t pos, len;
};

// The frames a correct reader finds: it stops at an incomplete frame, a length field below 3
// and a frame larger than the buffer.
std::vector<Frame> Reference(const uint8_t* data, size_t size, int bufferSize)
{
  std::vector<Frame> frames;
  size_t pos = 0;
  while (pos < size) {
    int len = MsgLength(data[pos]);
    if (len < 0) {
      len = 1;
    } else if (len == 0) {
      if (bufferSize < 3 || size - pos < 3)
        break;
      len = data[pos + 1] | data[pos + 2] << 8;
      if (len < 3)
        break;
    }
    if (len > bufferSize || pos + size_t(len) > size)
      break;
    frames.push_back({pos, size_t(len)});
    pos += size_t(len);
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2)
    return 0;
  static const int kSizes[] = {1, 2, 3, 64, 72, 100, 4096, 65536};
  int bufferSize = kSizes[data[0] % 8];
  size_t piece = data[1] % 32 + 1;
  data += 2;
  size -= 2;

  SocketHandle pair[2];
  if (!SocketPair(pair))
    abort();
  CClientSocket client(MsgLength, bufferSize);
  client.Attach(pair[0]);
  std::vector<Frame> expected = Reference(data, size, bufferSize);
  size_t written = 0, taken = 0, frames = 0;
  bool peerClosed = false;
  int idle = 0;
  while (idle < 4) {
    if (written < size && !peerClosed) {
      int sent = 0;
      size_t n = size - written < piece ? size - written : piece;
      SocketIo io = SocketSend(pair[1], data + written, int(n), &sent);
      if (io == SocketIo::Done)
        written += size_t(sent);
      else  // the reader has stopped (a bad header closed it, or it waits on an oversized frame)
        written = size;
    } else if (!peerClosed) {
      SocketClose(pair[1]);
      peerClosed = true;
    }
    bool got = false;
    while (BYTE* msg = client.ReceiveMsg()) {
      got = true;
      size_t len = size_t(client.GetMsgLen());
      if (frames >= expected.size() || expected[frames].pos != taken || expected[frames].len != len ||
          memcmp(msg, data + taken, len) != 0)
        abort();
      taken += len;
      ++frames;
    }
    if (peerClosed && !got)
      ++idle;
  }
  if (frames != expected.size())
    abort();
  client.CloseSocket();
  return 0;
}
