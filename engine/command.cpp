/*
 * Turns a string map into the typed fields of one static record and translates draw-mode names to
 * numbers and back. ParseLayerCommand returns a reference to that record, so a result holds only
 * until the next parse, including one made by a nested command. The draw-mode tables are filled by
 * whichever lookup runs first.
 */
#include "engine/command.h"

#include <map>

#include "base/log.h"

namespace {

st_LayerCommand g_command;
std::map<std::string, int32_t> g_modeByName;
const char* g_nameByMode[6] = {};

const char* const kModeNames[6] = {"BLIT_COMMON", "BLIT_MASK", "BLIT_TRANS", "BLIT_TRANSMASK", "BLIT_ADDITIVE", "BLIT_SUBTRACT"};

// "_NULL" stands for an empty text in command files, where an empty value cannot be written.
void GetNullableText(const StrStrMap& map, const char* key, std::string& out)
{
  map.GetText(key, out);
  if (out == "_NULL")
    out.clear();
}

// When GetInt fails, out keeps the value it had, which is the record's default during parsing. Any
// nonzero number counts as true.
void GetBool(const StrStrMap& map, const char* key, bool& out)
{
  int32_t v = 0;
  if (map.GetInt(key, v))
    out = v != 0;
}

}  // namespace

st_LayerCommand& LayerCommand() { return g_command; }

void BuildDrawModeTables()
{
  g_modeByName.clear();
  for (int i = 0; i < 6; ++i) {
    g_modeByName[kModeNames[i]] = i;
    g_nameByMode[i] = kModeNames[i];
  }
}

bool EngineDrawModeFromName(const std::string& name, int32_t& mode)
{
  // An empty map means neither table is filled yet; BuildDrawModeTables always fills both
  // together.
  if (g_modeByName.empty())
    BuildDrawModeTables();
  auto it = g_modeByName.find(name);
  if (it == g_modeByName.end())
    return false;
  mode = it->second;
  return true;
}

const char* EngineDrawModeName(int32_t mode)
{
  if (g_modeByName.empty())
    BuildDrawModeTables();
  // The range test comes before the index, so -1 or 6 gives an empty text instead of a read
  // outside the table.
  return mode >= 0 && mode < 6 ? g_nameByMode[mode] : "";
}

const st_LayerCommand& ParseLayerCommand(const StrStrMap& map, bool print)
{
  st_LayerCommand& c = g_command;
  // Without this reset, fields from the previous command would carry over into this one.
  c = st_LayerCommand();
  if (print)
    map.Print();
  map.GetText("METHON", c.methon);
  map.GetText("NAME", c.name);
  if (c.name.size() > 31)
    c.name.resize(31);
  map.GetText("PICNAME", c.picName);
  if (c.picName.size() > 259)
    c.picName.resize(259);
  map.GetInt("W", c.w);
  map.GetInt("H", c.h);
  map.GetInt("X", c.x);
  map.GetInt("Y", c.y);
  map.GetInt("OFFSIT_X", c.offsetX);
  map.GetInt("OFFSIT_Y", c.offsetY);
  map.GetInt("FRAME", c.frame);
  // The result is ignored on purpose: an unknown name does not write drawMode, so the default 2
  // stays.
  if (const std::string* mode = map.Find("DRAWMODE"))
    EngineDrawModeFromName(*mode, c.drawMode);
  map.GetInt("ALPHA", c.alpha);
  // 300 becomes 255, the largest value that fits the byte a frame stores.
  if (c.alpha > 255)
    c.alpha = 255;
  map.GetHex("COLOR1", c.color1);
  map.GetHex("COLOR2", c.color2);
  map.GetHex("COLOR3", c.color3);
  GetBool(map, "BOOL_VAR1", c.boolVar1);
  GetBool(map, "BOOL_VAR2", c.boolVar2);
  map.GetInt("INT_VAR1", c.intVar1);
  map.GetInt("INT_VAR2", c.intVar2);
  map.GetHex("HEX_VAR1", c.hexVar1);
  map.GetHex("HEX_VAR2", c.hexVar2);
  GetNullableText(map, "ECHO_OR_URL", c.echoOrUrl);
  GetNullableText(map, "CONTEXT", c.context);

  // Logged after parsing, so the values are those in effect, with defaults, length cuts and the
  // alpha cap applied.
  if (print) {
    LogPrint(0, "METHON=%s", c.methon.c_str());
    LogPrint(0, "NAME=%s", c.name.c_str());
    LogPrint(0, "PICNAME=%s", c.picName.c_str());
    LogPrint(0, "W=%d,H=%d", c.w, c.h);
    LogPrint(0, "X=%d,Y=%d", c.x, c.y);
    LogPrint(0, "OFFSIT_X=%d,OFFSIT_Y=%d", c.offsetX, c.offsetY);
    LogPrint(0, "FRAME=%d", c.frame);
    LogPrint(0, "DRAWMODE=%s", EngineDrawModeName(c.drawMode));
    LogPrint(0, "ALPHA=%d", c.alpha);
    LogPrint(0, "COLOR1=0x%.8x", c.color1);
    LogPrint(0, "COLOR2=0x%.8x", c.color2);
    LogPrint(0, "COLOR3=0x%.8x", c.color3);
    LogPrint(0, "INT_VAR1=%d", c.intVar1);
    LogPrint(0, "INT_VAR2=%d", c.intVar2);
    LogPrint(0, "HEX_VAR1=0x%.8x", c.hexVar1);
    LogPrint(0, "HEX_VAR2=0x%.8x", c.hexVar2);
    LogPrint(0, "BOOL_VAR1=%d", int(c.boolVar1));
    LogPrint(0, "BOOL_VAR2=%d", int(c.boolVar2));
    LogPrint(0, "ECHO_OR_URL=%s", c.echoOrUrl.c_str());
    LogPrint(0, "CONTEXT=%s", c.context.c_str());
  }
  return c;
}
