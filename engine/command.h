// The command record: the arguments of a layer creation or runtime command, parsed from a
// StrStrMap. One record serves the whole process; commands are not re-entrant.
#pragma once
#include <cstdint>
#include <string>

#include "engine/str_str_map.h"

struct st_LayerCommand {
  std::string methon;     // METHON: creation method or runtime command
  std::string name;       // NAME (31 bytes at most)
  std::string picName;    // PICNAME (259 bytes at most)
  int32_t w = 0, h = 0;   // W, H
  int32_t x = 0, y = 0;   // X, Y
  int32_t offsetX = 0;    // OFFSIT_X
  int32_t offsetY = 0;    // OFFSIT_Y
  int32_t frame = 0;      // FRAME
  int32_t drawMode = 2;   // DRAWMODE (BLIT_TRANS)
  int32_t alpha = 255;    // ALPHA, at most 255
  uint32_t color1 = 0xFFFF00FF, color2 = 0xFFFF00FF, color3 = 0xFFFF00FF;
  bool boolVar1 = false, boolVar2 = false;
  int32_t intVar1 = 0, intVar2 = 0;
  uint32_t hexVar1 = 0, hexVar2 = 0;
  std::string echoOrUrl;  // ECHO_OR_URL, "_NULL" read as empty
  std::string context;    // CONTEXT, "_NULL" read as empty
};

// The process-wide record.
st_LayerCommand& LayerCommand();

// Resets the record to its defaults and fills it from the map; with print set, logs the map and
// then the parsed record.
const st_LayerCommand& ParseLayerCommand(const StrStrMap& map, bool print);

// The draw-mode name tables ("BLIT_COMMON" 0 ... "BLIT_SUBTRACT" 5).
void BuildDrawModeTables();
// The mode of a name; false for an unknown name.
bool EngineDrawModeFromName(const std::string& name, int32_t& mode);
// The name of a mode, or "" for a value outside 0 ... 5.
const char* EngineDrawModeName(int32_t mode);
