// PROTOCOL_ADDITION_INFO: a command text and an open list of key/value text pairs.
#pragma once
#include <map>
#include <string>
#include "platform/types.h"

// The fixed part: id, length, pair count, 8 zero bytes, 31-byte command text, first pair byte.
constexpr int PACKETLEN_ADDITION_INFO = 45;

using AdditionPairs = std::map<std::string, std::string>;

// Writes "_Cmd" first (when present), then every other pair in byte order of the keys. On a full
// buffer: a log line, a packet whose length covers the pairs written so far, and false.
bool WriteAddtionPacket(BYTE* buffer, int bufferSize, const char* command, const AdditionPairs& pairs);
// Reads a packet whose total length may be at most PackLenLimit (the bytes the caller holds).
// Adds every pair to the map (a repeated key keeps the later value); pairs read before a
// failure stay there.
bool ReadAddtionPacket(const BYTE* packet, int PackLenLimit, std::string& command, AdditionPairs& pairs);
