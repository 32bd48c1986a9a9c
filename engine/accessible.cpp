#include "engine/accessible.h"

#include <memory>
#include <utility>

#include "engine/back_layer.h"
#include "engine/base_layer.h"
#include "engine/button_layer.h"
#include "engine/edit_input_layer.h"
#include "engine/focus_order.h"
#include "engine/text_layer.h"
#include "platform/gbk.h"

namespace {

// What this room knows of one layer (sub 0) or of one drawn line of it (sub n: line n - 1).
// The watch turns null when the layer is destroyed, so a later layer at the same address is
// never taken for it.
struct Entry {
  std::unique_ptr<LayerWatch> watch;
  int sub = 0;
  int id = 0;

  bool hasName = false;
  std::string name;
  std::unique_ptr<LayerWatch> label;
  bool live = false;
  bool hasValue = false;
  int value = 0, minValue = 0, maxValue = 0;
  std::vector<std::string> lines;
  int lineX = 0, lineY = 0, lineHeight = 0;
};

std::vector<std::unique_ptr<Entry>> g_entries;
int g_nextId = 1;
bool g_published = false;
AccessibleTree g_last;
const BaseLayer* g_lastFocus = nullptr;  // compared only, never followed

void Prune()
{
  std::erase_if(g_entries, [](const std::unique_ptr<Entry>& e) { return !e->watch->Alive(); });
}

Entry* Find(const BaseLayer* layer, int sub)
{
  for (auto& e : g_entries)
    if (e->watch->Get() == layer && e->sub == sub)
      return e.get();
  return nullptr;
}

Entry& Get(BaseLayer* layer, int sub = 0)
{
  if (Entry* e = Find(layer, sub))
    return *e;
  auto e = std::make_unique<Entry>();
  e->watch = std::make_unique<LayerWatch>(layer);
  e->sub = sub;
  e->id = g_nextId++;
  g_entries.push_back(std::move(e));
  return *g_entries.back();
}

// Characters in the first bytes of a GBK text (a caret's byte offset as a character offset).
int CharCount(const std::string& text, size_t bytes)
{
  int n = 0;
  for (size_t i = 0; i < bytes && i < text.size(); ++n) {
    size_t len = GbkCharLength(text.data() + i, text.size() - i);
    i += len ? len : 1;
  }
  return n;
}

// A picture button's layer name says what it is and that it is a button ("登录按钮"); the
// reader says the second part itself.
std::string WithoutButtonWord(const char* name)
{
  std::string s = name ? name : "";
  static const std::string kWord = "按钮";
  if (s.size() <= kWord.size() || s.compare(s.size() - kWord.size(), kWord.size(), kWord) != 0)
    return s;
  // Only where the word starts on a character of its own, not in the middle of one.
  size_t i = 0;
  const size_t cut = s.size() - kWord.size();
  while (i < cut) {
    size_t len = GbkCharLength(s.data() + i, s.size() - i);
    i += len ? len : 1;
  }
  return i == cut ? s.substr(0, cut) : s;
}

const StaticTextLayer* FirstLabelChild(const BaseLayer* layer)
{
  for (const BaseLayer* c : layer->Children())
    if (auto* label = dynamic_cast<const StaticTextLayer*>(c); label && c->IsVisible() && !label->GetText().empty())
      return label;
  return nullptr;
}

std::string LabelText(const Entry* e)
{
  if (!e || !e->label || !e->label->Alive())
    return {};
  auto* label = dynamic_cast<const StaticTextLayer*>(e->label->Get());
  return label ? label->GetText() : std::string();
}

RECT BoundsOf(BaseLayer* layer)
{
  RECT rc = layer->Rect();
  if (RectEmpty(rc) && !layer->FlagA(BaseLayer::IS_NULLLAYER))
    rc = layer->ComputeRect();
  return rc;
}

struct Walk {
  BaseLayer* modal = nullptr;  // while a modal dialog is open
  std::vector<FocusStop> order;  // the places Tab reaches on the screen the keyboard works in
  AccessibleTree tree;

  // A button or check box is focusable where Tab reaches it.
  bool InOrder(const BaseLayer* layer) const
  {
    for (const FocusStop& s : order)
      if (s.layer == layer)
        return true;
    return false;
  }

  void Add(BaseLayer* layer, AccessibleNode node)
  {
    if (g_Engine.focus == layer)
      node.states |= ACC_FOCUSED | ACC_FOCUSABLE;
    if (modal && !modal->Contains(layer))
      node.states |= ACC_DISABLED;
    tree.nodes.push_back(std::move(node));
  }

  // True when the layer is a control: its children are parts of it (a caret, a caption).
  bool Describe(BaseLayer* layer)
  {
    Entry* e = Find(layer, 0);
    AccessibleNode n;
    n.bounds = BoundsOf(layer);
    if (auto* check = dynamic_cast<CheckButtonLayer*>(layer)) {
      n.role = AccessibleRole::CheckBox;
      n.name = ButtonName(layer, e);
      n.actions = 1u << ACC_ACTION_PRESS;
      if (check->IsChecked())
        n.states |= ACC_CHECKED;
      if (InOrder(layer))
        n.states |= ACC_FOCUSABLE;
    } else if (dynamic_cast<ButtonLayer*>(layer)) {
      n.role = AccessibleRole::PushButton;
      n.name = ButtonName(layer, e);
      n.actions = 1u << ACC_ACTION_PRESS;
      if (InOrder(layer))
        n.states |= ACC_FOCUSABLE;
    } else if (auto* field = dynamic_cast<EditInputLayer*>(layer)) {
      const std::string shown = field->DisplayText();
      n.role = (field->GetStyle() & EditInputLayer::STYLE_PASSWORD) ? AccessibleRole::PasswordText
                                                                     : AccessibleRole::Text;
      n.name = e && e->hasName ? e->name : LabelText(e);
      if (n.name.empty())
        n.name = layer->GetName();
      n.text = shown;
      n.caret = CharCount(shown, size_t(field->Caret()));
      n.states |= ACC_FOCUSABLE;
      n.actions = 1u << ACC_ACTION_FOCUS;
    } else if (e && e->hasValue) {
      n.role = AccessibleRole::ProgressBar;
      n.name = e->name;
      n.value = e->value;
      n.minValue = e->minValue;
      n.maxValue = e->maxValue;
    } else if (auto* label = dynamic_cast<StaticTextLayer*>(layer)) {
      n.role = AccessibleRole::Label;
      n.text = label->GetText();
      n.name = e && e->hasName ? e->name : n.text;
      // What an open box says is read out when it opens, as a status line's changes are.
      if ((e && e->live) || (modal && modal->Contains(layer)))
        n.states |= ACC_LIVE;
      else if (n.text.empty())
        return true;  // nothing to read
    } else {
      DescribeLines(layer, e);
      return false;
    }
    n.id = Get(layer).id;
    Add(layer, std::move(n));
    return true;
  }

  std::string ButtonName(const BaseLayer* layer, const Entry* e) const
  {
    if (e && e->hasName)
      return e->name;
    if (layer->HasEcho() && !layer->FlagB(BaseLayer::IS_URLLAYER) && !layer->GetEcho().empty())
      return layer->GetEcho();
    if (const StaticTextLayer* caption = FirstLabelChild(layer))
      return caption->GetText();
    return WithoutButtonWord(layer->GetName());
  }

  void DescribeLines(BaseLayer* layer, Entry* e)
  {
    if (!e)
      return;
    const RECT at = BoundsOf(layer);
    for (size_t i = 0; i < e->lines.size(); ++i) {
      if (e->lines[i].empty())
        continue;
      AccessibleNode n;
      n.role = AccessibleRole::Label;
      n.name = n.text = e->lines[i];
      n.bounds.left = at.left + e->lineX;
      n.bounds.top = at.top + e->lineY + int(i) * e->lineHeight;
      n.bounds.right = at.right;
      n.bounds.bottom = n.bounds.top + e->lineHeight;
      n.id = Get(layer, int(i) + 1).id;
      Add(layer, std::move(n));
    }
  }

  void Visit(BaseLayer* layer)
  {
    if (!layer->IsVisible() || Describe(layer))
      return;
    for (BaseLayer* child : layer->Children())
      Visit(child);
  }
};

// The layer is in the tree under root and it and every layer above it are shown.
bool Reachable(BackLayer* root, const BaseLayer* layer)
{
  for (const BaseLayer* l = layer; l; l = l->GetParent()) {
    if (!l->IsVisible())
      return false;
    if (l == root)
      return true;
    const BaseLayer* parent = l->GetParent();
    if (!parent)
      return false;
    bool listed = false;
    for (const BaseLayer* c : parent->Children())
      listed = listed || c == l;
    if (!listed)
      return false;
  }
  return false;
}

}  // namespace

void SetLayerAccessibleName(BaseLayer* layer, const char* name)
{
  if (!layer)
    return;
  Entry& e = Get(layer);
  e.hasName = true;
  e.name = name ? name : "";
}

void SetLayerLabelledBy(BaseLayer* field, BaseLayer* label)
{
  if (field)
    Get(field).label = std::make_unique<LayerWatch>(label);
}

void SetLayerAccessibleLive(BaseLayer* label)
{
  if (label)
    Get(label).live = true;
}

void SetLayerAccessibleValue(BaseLayer* layer, const char* name, int value, int minValue, int maxValue)
{
  if (!layer)
    return;
  Entry& e = Get(layer);
  e.hasValue = true;
  e.name = name ? name : "";
  e.value = value;
  e.minValue = minValue;
  e.maxValue = maxValue;
}

void SetLayerAccessibleLines(BaseLayer* layer, const std::vector<std::string>& lines, int x, int y, int lineHeight)
{
  if (!layer)
    return;
  Entry& e = Get(layer);
  e.lines = lines;
  e.lineX = x;
  e.lineY = y;
  e.lineHeight = lineHeight;
}

AccessibleTree DescribeAccessible(BackLayer* root)
{
  Prune();
  Walk w;
  if (!root)
    return w.tree;
  if (!root->SlotEmpty(SLOT_MODAL))
    w.modal = root->GetModalSlot();
  if (root == g_Engine.root)
    w.order = DrawnFocusStops(FocusScreen());
  if (!root->SlotEmpty(SLOT_FRAME)) {
    BaseLayer* frame = root->GetFrameLayer();
    if (const Entry* e = Find(frame, 0); e && e->hasName && frame->IsVisible())
      w.tree.name = e->name;
  }
  for (BaseLayer* child : root->Children())
    w.Visit(child);
  return w.tree;
}

void RefreshAccessible(BackLayer* root, bool drew)
{
  if (!root)
    return;
  if (g_published && !drew && g_Engine.focus == g_lastFocus)
    return;
  g_lastFocus = g_Engine.focus;
  AccessibleTree tree = DescribeAccessible(root);
  if (g_published && tree == g_last)
    return;
  g_published = true;
  g_last = std::move(tree);
  if (GetEngineHost().publishAccessible)
    GetEngineHost().publishAccessible(root->Window(), g_last);
}

bool DoAccessibleAction(BackLayer* root, int id, int action)
{
  Prune();
  Entry* e = nullptr;
  for (auto& entry : g_entries)
    if (entry->id == id && entry->sub == 0)
      e = entry.get();
  BaseLayer* layer = e ? e->watch->Get() : nullptr;
  if (!layer || !Reachable(root, layer))
    return false;
  if (!root->SlotEmpty(SLOT_MODAL) && !root->GetModalSlot()->Contains(layer))
    return false;
  if (action == ACC_ACTION_PRESS && dynamic_cast<ButtonLayer*>(layer)) {
    const RECT rc = BoundsOf(layer);
    layer->OnLeftClick(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    return true;
  }
  if (action == ACC_ACTION_FOCUS && dynamic_cast<EditInputLayer*>(layer)) {
    SetFocusLayer(layer);
    return true;
  }
  return false;
}

void ResetAccessible()
{
  g_entries.clear();
  g_published = false;
  g_last = AccessibleTree{};
  g_lastFocus = nullptr;
}
