// The login reply: any message is either refused or read with every field it hands out inside
// the message; a result 6 body goes on to the addition-info reader as the create-character
// dialog gives it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "lobby/protocol/addition_packet.h"
#include "lobby/protocol/protocol.h"

void LogPrint(int, const char*, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > 65535)
    return 0;
  std::vector<BYTE> msg(data, data + size);  // exactly the message: a read past it is caught
  const BYTE* end = msg.data() + size;
  LoginReply reply;
  if (!ReadLoginReply(msg.data(), int(size), &reply))
    return 0;
  switch (reply.result) {
  case 0: {
    if (reinterpret_cast<const BYTE*>(reply.user) + sizeof(UserInfo) > end)
      abort();
    UserInfo user;
    memcpy(&user, reply.user, sizeof user);
    break;
  }
  case 4:
    break;
  case 6: {
    if (reply.additionLen < 3 || reply.addition + reply.additionLen > end)
      abort();
    std::string command;
    AdditionPairs pairs;
    ReadAddtionPacket(reply.addition, reply.additionLen, command, pairs);
    break;
  }
  default:
    if (!reply.reason || reinterpret_cast<const BYTE*>(reply.reason) + strlen(reply.reason) >= end)
      abort();
    break;
  }
  return 0;
}
