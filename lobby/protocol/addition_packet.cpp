/*
 * Packs a command text and key/value texts into one length-prefixed packet, and unpacks such a
 * packet into a string and a map. Both directions step through the pairs with one running offset,
 * each text followed by a zero byte. The reader checks the length and the final zero before
 * touching the texts, because its string reads stop only at a zero.
 */
#include "lobby/protocol/addition_packet.h"

#include <cstring>
#include "base/log.h"
#include "lobby/protocol/protocol.h"

namespace {

constexpr int COMMAND_OFFSET = 13;
constexpr int COMMAND_FIELD = 31;
constexpr int PAIRS_OFFSET = 44;

}  // namespace

bool WriteAddtionPacket(BYTE* buffer, int bufferSize, const char* command, const AdditionPairs& pairs)
{
  if (bufferSize < PACKETLEN_ADDITION_INFO) {
    LogPrint(0, "WriteAddtionPacket() over flow!超出缓冲，未能全部写入，共写入%d项.", 0);
    return false;
  }
  memset(buffer, 0, PACKETLEN_ADDITION_INFO);
  buffer[0] = PROTOCOL_ADDITION_INFO;
  if (command)
    memcpy(buffer + COMMAND_OFFSET, command, strnlen(command, COMMAND_FIELD - 1));

  int pos = PAIRS_OFFSET;
  int count = 0;
  auto put = [&](const std::string& key, const std::string& value) {
    size_t k = strlen(key.c_str()), v = strlen(value.c_str());
    // Both terminators count, so a pair goes in whole or not at all: at offset 44, "a"="b" needs 4
    // bytes and so a bufferSize of at least 48.
    if (size_t(pos) + k + v + 2 > size_t(bufferSize)) {
      LogPrint(0, "WriteAddtionPacket() over flow!超出缓冲，未能全部写入，共写入%d项.", count);
      WriteWord(buffer + 1, WORD(pos));
      WriteWord(buffer + 3, WORD(count));
      return false;
    }
    memcpy(buffer + pos, key.c_str(), k + 1);
    pos += int(k + 1);
    memcpy(buffer + pos, value.c_str(), v + 1);
    pos += int(v + 1);
    ++count;
    return true;
  };

  auto cmd = pairs.find("_Cmd");
  if (cmd != pairs.end() && !put(cmd->first, cmd->second))
    return false;
  for (const auto& [key, value] : pairs) {
    if (key != "_Cmd" && !put(key, value))
      return false;
  }
  // With no pairs pos is still 44, so the length is raised to the fixed 45 bytes; the extra byte
  // was zeroed above.
  int total = pos < PACKETLEN_ADDITION_INFO ? PACKETLEN_ADDITION_INFO : pos;
  WriteWord(buffer + 1, WORD(total));
  WriteWord(buffer + 3, WORD(count));
  buffer[total - 1] = 0;
  return true;
}

bool ReadAddtionPacket(const BYTE* packet, int PackLenLimit, std::string& command, AdditionPairs& pairs)
{
  // Read before any check, so the caller must hold at least 3 bytes.
  int len = ReadWord(packet + 1);
  if (len > PackLenLimit) {
    LogPrint(0, "MsgLen %d > PackLenLimit %d,Read AddtionPack Fail!", len, PackLenLimit);
    return false;
  }
  if (len < PACKETLEN_ADDITION_INFO) {
    LogPrint(0, "MsgLen %d < sizeof(PACKETLEN_ADDITION_INFO) %d,Read AddtionPack Fail!", len, PACKETLEN_ADDITION_INFO);
    return false;
  }
  if (packet[len - 1] != 0) {
    LogPrint(0, "PACKET end error! not 0,Read AddtionPack Fail!");
    return false;
  }
  // The last byte is zero, so every text below ends inside the packet.
  const char* text = reinterpret_cast<const char*>(packet);
  int pos = PAIRS_OFFSET;
  while (pos < len) {
    std::string key(text + pos);
    pos += int(key.size()) + 1;
    if (pos >= len) {
      LogPrint(0, "Can't Read [%s]'s strVal,overflow! string list:", key.c_str());
      return false;
    }
    std::string value(text + pos);
    pos += int(value.size()) + 1;
    pairs[key] = value;
  }
  // Set only on success, so a failed read leaves the caller's command as it was.
  command = text + COMMAND_OFFSET;
  return true;
}
