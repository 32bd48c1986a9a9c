// The addition-info reader: any packet is refused or read within its length, and what it reads
// is written back by the writer into a packet that reads the same.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "lobby/protocol/addition_packet.h"
#include "lobby/protocol/protocol.h"

void LogPrint(int, const char*, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3 || size > 65535)
    return 0;
  std::vector<BYTE> packet(data, data + size);
  std::string command;
  AdditionPairs pairs;
  if (!ReadAddtionPacket(packet.data(), int(size), command, pairs))
    return 0;
  if (ReadWord(packet.data() + 1) > size)
    abort();

  std::vector<BYTE> again(70000);
  if (!WriteAddtionPacket(again.data(), int(again.size()), command.c_str(), pairs))
    abort();
  int len = ReadWord(again.data() + 1);
  std::string command2;
  AdditionPairs pairs2;
  // A packet without pairs writes back as one the reader refuses; anything else reads the same.
  if (ReadAddtionPacket(again.data(), len, command2, pairs2) != !pairs.empty() || pairs2 != pairs ||
      (!pairs.empty() && command2 != command.substr(0, 30)))
    abort();
  return 0;
}
