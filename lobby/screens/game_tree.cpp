/*
 * Turns the flat record list into the hall's tree, and reads names, counts and help addresses out
 * of its records. A fill empties the tree, rebuilds the image list, plans the items with their
 * parents and final texts without touching the window, then inserts them in plan order. Images and
 * items meet only by position: record i uses image i + 2, so both passes must walk the same array
 * with the same count. Searches step by GBK character, because a trail byte can equal an ASCII one
 * such as a backslash.
 */
#include "lobby/screens/game_tree.h"

#include <climits>
#include <cstring>
#include <unordered_map>

#include "base/log.h"
#include "build_settings.h"
#include "lobby/screens/game_library.h"
#include "lobby/screens/web_address.h"
#include "platform/gbk.h"
#include "platform/image_codec.h"

namespace lobby {

namespace {

constexpr size_t kNameField = sizeof(GameListItem::szName);
constexpr size_t kPathField = sizeof(GameListItem::szPath);
constexpr int kIconBytes = 16 * 16 * 4;

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

// The bound is written as i + n, so a needle longer than the text gives npos instead of an
// unsigned wrap. An empty needle matches at 0.
size_t GbkFind(const std::string& text, const char* needle)
{
  const size_t n = strlen(needle);
  for (size_t i = 0; i + n <= text.size();) {
    if (text.compare(i, n, needle) == 0)
      return i;
    // A lead byte takes its trail along, so no match can start on a trail byte. A lead byte at the
    // very end counts as one byte.
    i += IsGbkLead(BYTE(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  return std::string::npos;
}

namespace {

bool LoadIcon16(int id, std::vector<BYTE>& out)
{
  std::string file = "Public\\Icons\\" + std::to_string(id) + "_16.png";
  DecodedImage image;
  std::string error;
  if (!DecodeImageFile(file.c_str(), image, ImageFrames::First, error) || image.width != 16 || image.height != 16 ||
      image.frames.empty()) {
    LogPrint(0, "无法载入图标%s：%s", file.c_str(), error.c_str());
    out.clear();
    return false;
  }
  out.resize(kIconBytes);
  memcpy(out.data(), image.frames[0].pixels.data(), kIconBytes);
  return true;
}

int AddImage(HWND tree, const std::vector<BYTE>& icon)
{
  // An empty icon still adds an image, all zeros: skipping it would shift the images after it and
  // give later records the wrong picture.
  static const BYTE kBlank[kIconBytes] = {};
  return TreeViewAddImage(tree, icon.empty() ? kBlank : icon.data());
}

}  // namespace

std::string RecordName(const GameListItem& item) { return FieldText(item.szName, kNameField); }
std::string RecordPath(const GameListItem& item) { return FieldText(item.szPath, kPathField); }

int GameOnlineCount(const std::string& name)
{
  const char* s = name.c_str();
  const char* open = GbkFindLastChar(s, '(');
  if (!open)
    return 0;
  const char* close = GbkFindChar(open + 1, ')');
  if (!close)
    return 0;
  // As atoi reads it: blanks, a sign, then digits as far as they go.
  const char* p = open + 1;
  while (p < close && (*p == ' ' || *p == '\t'))
    ++p;
  bool negative = false;
  if (p < close && (*p == '+' || *p == '-'))
    negative = *p++ == '-';
  long long value = 0;
  // Capping after each digit holds a long run of digits at INT_MAX, so value * 10 plus a digit
  // stays well inside a long long.
  for (; p < close && *p >= '0' && *p <= '9'; ++p)
    value = std::min<long long>(value * 10 + (*p - '0'), INT_MAX);
  return int(negative ? -value : value);
}

// Group "A" with games "x(3)" and "y(4)", then group "B" with "z(5)", become "A(7)(共12)" and
// "B(5)". Games before the first group have parent -1 and stand at the top level.
GameTreePlan PlanGameTree(const GameListItem* items, size_t count)
{
  GameTreePlan plan;
  plan.entries.reserve(count);
  int group = -1;
  long long groupSum = 0, total = 0;
  for (size_t i = 0; i < count; ++i) {
    const GameListItem& item = items[i];
    if (item.byKind == 1) {
      // The image follows the record's index, not the entry's: a record of another kind gets no
      // entry but still takes up an image.
      plan.entries.push_back({-1, RecordName(item), int(i) + 2, &item});
      group = int(plan.entries.size()) - 1;
      plan.expanded.push_back(group);
      if (plan.firstGroup < 0)
        plan.firstGroup = group;
    } else if (item.byKind == 0) {
      std::string name = RecordName(item);
      groupSum += GameOnlineCount(name);
      plan.entries.push_back({group, std::move(name), int(i) + 2, &item});
    }
    // A group's sum closes before the next group and after the last record; games before the
    // first group count towards the group that follows them.
    bool closes = i + 1 == count || items[i + 1].byKind == 1;
    if (closes && group >= 0) {
      plan.entries[size_t(group)].text += "(" + std::to_string(int(groupSum)) + ")";
      total += groupSum;
      groupSum = 0;
    }
  }
  if (plan.firstGroup >= 0) {
    std::string& text = plan.entries[size_t(plan.firstGroup)].text;
    char buffer[128];
    snprintf(buffer, sizeof buffer, "%s(共%d)", text.c_str(), int(total));
    text = buffer;
  }
  return plan;
}

bool GameIcons::Load()
{
  // The later loads stand left of &&, so one missing icon does not keep the rest from being
  // loaded.
  bool ok = LoadIcon16(101, icon101);
  ok = LoadIcon16(102, icon102) && ok;
  ok = LoadIcon16(103, icon103) && ok;
  return LoadIcon16(104, icon104) && ok;
}

void AddGameTreeImages(HWND tree, const GameIcons& icons, const GameListItem* items, size_t count,
                       const std::string& programFolder, const std::string& libraryFolder)
{
  TreeViewClearImages(tree);
  AddImage(tree, icons.icon101);
  AddImage(tree, icons.icon102);
  if (count == 0)
    return;
  // Record 0 takes this image whatever its kind, which is why the loop below starts at 1.
  AddImage(tree, icons.icon103);
  // A fill looks each distinct client path up once (the list names a few dozen programs for
  // thousands of records), and asks the desktop once per program file (by its lower-cased path).
  std::unordered_map<std::string, std::vector<BYTE>> byFile;
  std::unordered_map<std::string, const std::vector<BYTE>*> byClientPath;
  std::vector<BYTE> buffer(kIconBytes);
  for (size_t i = 1; i < count; ++i) {
    if (items[i].byKind == 1) {
      AddImage(tree, icons.icon104);
      continue;
    }
    std::string clientPath = RecordPath(items[i]);
    auto known = byClientPath.find(clientPath);
    if (known == byClientPath.end()) {
      // Where a start would look. A refused path is never shown to the desktop: its icon would
      // tell which files outside the game folders exist.
      ClientLocation where;
      std::string path =
          LocateClient({programFolder, libraryFolder}, clientPath, &where, nullptr) ? where.programPath : std::string();
      // Refused paths share the empty key, so they are cached as one empty icon and shown with
      // icon102.
      std::string key = path;
      GbkToLower(key);
      auto it = byFile.find(key);
      if (it == byFile.end()) {
        std::vector<BYTE> icon;
        if (!path.empty() && GetFileIcon16(path.c_str(), buffer.data()))
          icon = buffer;
        it = byFile.emplace(std::move(key), std::move(icon)).first;
      }
      known = byClientPath.emplace(std::move(clientPath), &it->second).first;  // map nodes stay put
    }
    AddImage(tree, known->second->empty() ? icons.icon102 : *known->second);
  }
}

void FillGameTreeFrom(HWND tree, const GameIcons& icons, const GameListItem* items, size_t count,
                      const std::string& programFolder, bool select, const std::string& libraryFolder)
{
  TreeViewDeleteAllItems(tree);
  AddGameTreeImages(tree, icons, items, count, programFolder, libraryFolder);
  GameTreePlan plan = PlanGameTree(items, count);
  std::vector<HTREEITEM> handles(plan.entries.size(), nullptr);
  for (size_t k = 0; k < plan.entries.size(); ++k) {
    const GameTreeEntry& e = plan.entries[k];
    // A group comes before its games in the plan, so its handle has already been stored here.
    HTREEITEM parent = e.parent >= 0 ? handles[size_t(e.parent)] : nullptr;
    // The item keeps a raw pointer into the caller's array, so the records must stay in place for
    // as long as that pointer is read back.
    handles[k] = TreeViewInsertItem(tree, parent, e.text.c_str(), e.image, e.image, LPARAM(e.record));
  }
  for (int g : plan.expanded)
    if (handles[size_t(g)])
      TreeViewExpand(tree, handles[size_t(g)]);
  if (select && plan.firstGroup >= 0 && handles[size_t(plan.firstGroup)])
    TreeViewSelectItem(tree, handles[size_t(plan.firstGroup)]);
}

std::string HelpAddressFor(const GameListItem& item, const char* helpBase)
{
  // The client path lower-cased, as at most 255 bytes.
  std::string address = RecordPath(item);
  address.resize(GbkCutLength(address.c_str(), std::min<size_t>(address.size(), 255)));
  GbkToLower(address);
  size_t at = GbkFind(address, "client.exe");
  if (at == std::string::npos)
    return address;
  // "games\Gomoku\GomokuClient.exe" is by now "games\gomoku\gomokuclient.exe"; it is cut to
  // "games\gomoku\gomoku" and ends as base + "/gomoku_Help.html". The suffix is added after the
  // lower-casing and so keeps its capital H.
  address = address.substr(0, at) + "_Help.html";
  if (const char* slash = GbkFindLastChar(address.c_str(), '\\')) {
    std::string base = helpBase ? helpBase : "";
    while (!base.empty() && base.back() == '/')
      base.pop_back();
    address = base + "/" + std::string(slash + 1);
  }
  return address;
}

bool IsWebAddress(const std::string& address) { return IsWebAddress(address.c_str()); }

}  // namespace lobby
