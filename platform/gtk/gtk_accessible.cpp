// The drawn controls on the desktop's accessibility bus: the client area's accessible lists one
// ATK object per control of the window's description, and each change of the description
// becomes the events screen readers follow (children added and removed, names, text inserted
// and removed, the caret, check and focus states, values). UI thread only, like all of GTK; the
// objects hold copies of the description, never anything of the program's own.
#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "platform/gtk/gtk_internal.h"

namespace {

// One control as the objects show it: the description's node with its texts in UTF-8.
struct Shown {
  // Keeps the description's own GBK strings beside the converted copies below. Readers get name
  // and text; role, states, bounds and numbers come from here.
  AccessibleNode node;
  std::string name, text;  // UTF-8
};

}  // namespace

// ---- The control objects ----------------------------------------------------------------

extern "C" {

// One drawn control as an ATK object. GObject allocates the struct and runs no C++ constructor on
// it, so parent must stay the first member for the casts to hold, and shown is a plain pointer
// that NodeFinalize deletes.
struct HgAccNode {
  AtkObject parent;
  HWND hwnd;
  Shown* shown;  // owned
  // Set by Retire while other holders may still have references. The object and its shown copy
  // then live on, so state and action queries test this flag.
  gboolean defunct;
};
struct HgAccNodeClass {
  AtkObjectClass parent;
};

}  // extern "C"

namespace {

GType NodeType();
GType ButtonType();
GType FieldType();
GType LabelType();
GType BarType();

// A plain cast without GObject's run-time type check: pass in an HgAccNode or one of its subtypes,
// under whichever interface pointer ATK handed over.
HgAccNode* NodeOf(gpointer obj) { return reinterpret_cast<HgAccNode*>(obj); }
const Shown* ShownOf(gpointer obj) { return NodeOf(obj)->shown; }

// The controls of one window, in reading order, and what it was last given.
struct AreaState {
  GtkWidget* area = nullptr;
  // Each entry holds one reference, taken over from NewNode and given up by Retire. The position
  // here is the index readers are told.
  std::vector<AtkObject*> children;  // referenced
  std::string fixedName;             // a name the program gave the window (UTF-8)
  std::string title;                 // the top level's title, when nothing else names the area
  // The id of the control last announced as focused, 0 for none. It drops to 0 when the area loses
  // the keyboard, while trackedId keeps its value.
  int focusId = 0;
  // The control last handed to the toolkit's focus tracker. The toolkit remembers it as the
  // area's focus and names it again whenever the area takes the keyboard back.
  int trackedId = 0;
};
// Filled by NewClientArea and emptied by OnAreaDestroy. Map entries do not move, so a pointer from
// StateOf holds until its window's entry is erased.
std::map<HWND, AreaState> g_areas;

AreaState* StateOf(HWND hwnd)
{
  // A find and not an operator[], so that asking about an unknown or destroyed window does not
  // create a state for it.
  auto it = g_areas.find(hwnd);
  return it == g_areas.end() ? nullptr : &it->second;
}

bool AreaHasFocus(HWND hwnd)
{
  AreaState* s = StateOf(hwnd);
  return s && s->area && gtk_widget_has_focus(s->area);
}

// Runs for the subtypes too, since GObject calls each ancestor's instance init. An object
// therefore has a null shown until NewNode fills it, which is why the callbacks below test for
// null.
void NodeInit(GTypeInstance* instance, gpointer)
{
  HgAccNode* self = NodeOf(instance);
  self->hwnd = nullptr;
  self->shown = nullptr;
  self->defunct = FALSE;
}

void NodeFinalize(GObject* obj)
{
  delete NodeOf(obj)->shown;
  NodeOf(obj)->shown = nullptr;
  // Chains to AtkObject's class by name. The subtypes inherit this same finalize, so going through
  // the parent of the object's own class would, for a button, lead back here.
  G_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT))->finalize(obj);
}

// Looks the object up in the live list on each call, so the index follows every reordering. Gives
// -1 once the window's state is gone or the control has left the list.
gint NodeIndexInParent(AtkObject* obj)
{
  AreaState* s = StateOf(NodeOf(obj)->hwnd);
  if (!s)
    return -1;
  auto it = std::find(s->children.begin(), s->children.end(), obj);
  return it == s->children.end() ? -1 : gint(it - s->children.begin());
}

AtkStateSet* NodeStates(AtkObject* obj)
{
  AtkStateSet* set = atk_state_set_new();
  HgAccNode* self = NodeOf(obj);
  // A retired control reports this one state and nothing of its last description.
  if (self->defunct || !self->shown) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  const AccessibleNode& n = self->shown->node;
  atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  atk_state_set_add_state(set, ATK_STATE_SHOWING);
  if (!(n.states & ACC_DISABLED)) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  if (n.states & ACC_FOCUSABLE)
    atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  // The description marks a control as focused within its window, whether or not the window has
  // the keyboard. Readers hear of focus when both are true, the same rule TellFocus applies to its
  // events.
  if ((n.states & ACC_FOCUSED) && AreaHasFocus(self->hwnd))
    atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  if (n.role == AccessibleRole::CheckBox) {
    atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
    if (n.states & ACC_CHECKED)
      atk_state_set_add_state(set, ATK_STATE_CHECKED);
  }
  if (n.role == AccessibleRole::Text || n.role == AccessibleRole::PasswordText) {
    atk_state_set_add_state(set, ATK_STATE_EDITABLE);
    atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
  }
  return set;
}

// Name and value are heap copies because whoever receives the set frees it with
// atk_attribute_set_free, which releases the strings as well as the items.
AtkAttributeSet* AddAttribute(AtkAttributeSet* set, const char* name, const char* value)
{
  auto* a = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
  a->name = g_strdup(name);
  a->value = g_strdup(value);
  // Appending to a null list makes a new head, so callers must take the returned pointer back as
  // their set.
  return g_slist_append(set, a);
}

AtkAttributeSet* NodeAttributes(AtkObject* obj)
{
  AtkAttributeSet* set = nullptr;
  const Shown* s = ShownOf(obj);
  if (s && (s->node.states & ACC_LIVE)) {
    // A live region: what it says is read as it changes, whole.
    set = AddAttribute(set, "live", "polite");
    set = AddAttribute(set, "container-live", "polite");
    set = AddAttribute(set, "atomic", "true");
    set = AddAttribute(set, "container-atomic", "true");
  }
  return set;
}

void NodeClassInit(gpointer klass, gpointer)
{
  // The subtypes have no class init of their own. GObject starts their class structs as copies of
  // this one, so the overrides set here reach them as well.
  G_OBJECT_CLASS(klass)->finalize = NodeFinalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_index_in_parent = NodeIndexInParent;
  atk->ref_state_set = NodeStates;
  atk->get_attributes = NodeAttributes;
}

// Component: the control's place, from the client area's.
void NodeExtents(AtkComponent* component, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords)
{
  const Shown* s = ShownOf(component);
  *x = *y = *w = *h = 0;
  if (!s)
    return;
  // Bounds are relative to the client area. Left 10, top 20, right 110, bottom 50 gives x 10, y
  // 20, width 100, height 30; with the area's window at 300, 200 on the screen, the screen
  // position becomes 310, 220.
  const RECT& b = s->node.bounds;
  *x = b.left;
  *y = b.top;
  *w = b.right - b.left;
  *h = b.bottom - b.top;
  AreaState* st = StateOf(NodeOf(component)->hwnd);
  // Parent coordinates are what the bounds already hold. Without a realized area window there is
  // no origin to add, so the area-relative values stand.
  if (coords == ATK_XY_PARENT || !st || !st->area || !gtk_widget_get_window(st->area))
    return;
  GdkWindow* win = gtk_widget_get_window(st->area);
  gint ox = 0, oy = 0;
  if (coords == ATK_XY_SCREEN)
    gdk_window_get_origin(win, &ox, &oy);
  else
    gtk_widget_translate_coordinates(st->area, gtk_widget_get_toplevel(st->area), 0, 0, &ox, &oy);
  *x += ox;
  *y += oy;
}

// Two steps: the area widget takes the keyboard, then the program is asked to move its own focus
// to the control. TRUE means the request was made; the focus event follows when a new description
// marks the control.
gboolean NodeGrabFocus(AtkComponent* component)
{
  HgAccNode* self = NodeOf(component);
  if (!self->shown || !(self->shown->node.actions & (1u << ACC_ACTION_FOCUS)))
    return FALSE;
  // Without this the control could be focused in the description and still not be reported so,
  // since NodeStates and TellFocus also require the area to have the keyboard.
  if (AreaState* st = StateOf(self->hwnd); st && st->area)
    gtk_widget_grab_focus(st->area);
  RequestAccessibleAction(self->hwnd, self->shown->node.id, ACC_ACTION_FOCUS);
  return TRUE;
}

void ComponentInit(gpointer iface, gpointer)
{
  auto* c = static_cast<AtkComponentIface*>(iface);
  c->get_extents = NodeExtents;
  c->grab_focus = NodeGrabFocus;
}

// Action: press (a button's click, a check box's toggle), activate (a field takes the focus).
std::vector<AccessibleAction> ActionsOf(const Shown* s)
{
  std::vector<AccessibleAction> list;
  // ATK numbers a control's actions from 0 without gaps, while the description has one bit per
  // action. If bits 0 and 2 are set, index 0 is action 0 and index 1 is action 2. The loop also
  // ends at once for a null s.
  for (int a = 0; s && a < ACC_ACTION_COUNT; ++a)
    if (s->node.actions & (1u << a))
      list.push_back(AccessibleAction(a));
  return list;
}

gint ActionCount(AtkAction* action) { return gint(ActionsOf(ShownOf(action)).size()); }

// The names are string literals, which the caller must not free.
const gchar* ActionName(AtkAction* action, gint i)
{
  auto list = ActionsOf(ShownOf(action));
  if (i < 0 || size_t(i) >= list.size())
    return nullptr;
  if (list[size_t(i)] == ACC_ACTION_FOCUS)
    return "activate";
  return ShownOf(action)->node.role == AccessibleRole::CheckBox ? "toggle" : "press";
}

gboolean ActionDo(AtkAction* action, gint i)
{
  HgAccNode* self = NodeOf(action);
  auto list = ActionsOf(self->shown);
  // The index check also covers a null shown, for which the list is empty, so the dereference
  // after it is reached with a description in place.
  if (self->defunct || i < 0 || size_t(i) >= list.size() || (self->shown->node.states & ACC_DISABLED))
    return FALSE;
  // Focus takes the component's path because the area must get the keyboard first; the other
  // actions need just the request.
  if (list[size_t(i)] == ACC_ACTION_FOCUS)
    return NodeGrabFocus(ATK_COMPONENT(action));
  RequestAccessibleAction(self->hwnd, self->shown->node.id, list[size_t(i)]);
  return TRUE;
}

void ActionInit(gpointer iface, gpointer)
{
  auto* a = static_cast<AtkActionIface*>(iface);
  a->get_n_actions = ActionCount;
  a->get_name = ActionName;
  a->do_action = ActionDo;
}

// Text: the field's or label's text in characters (a password field's is its masks).
const std::string& TextOf(gpointer obj)
{
  static const std::string none;
  const Shown* s = ShownOf(obj);
  return s ? s->text : none;
}

// Offsets count characters, not bytes, and are brought into range: a negative end, ATK's way to
// say "to the end", or one past the text becomes the length, then start is held within 0 to end.
// In a five-character text, 3 to 9 gives the last two characters, and 7 to 9 an empty string. The
// caller frees the result.
gchar* TextRange(AtkText* text, gint start, gint end)
{
  const std::string& t = TextOf(text);
  const glong count = g_utf8_strlen(t.c_str(), glong(t.size()));
  if (end < 0 || end > count)
    end = gint(count);
  start = std::clamp<gint>(start, 0, end);
  const char* a = g_utf8_offset_to_pointer(t.c_str(), start);
  const char* b = g_utf8_offset_to_pointer(t.c_str(), end);
  return g_strndup(a, gsize(b - a));
}

gint TextCount(AtkText* text)
{
  const std::string& t = TextOf(text);
  return gint(g_utf8_strlen(t.c_str(), glong(t.size())));
}

gint TextCaret(AtkText* text)
{
  const Shown* s = ShownOf(text);
  return s ? s->node.caret : 0;
}

gunichar TextChar(AtkText* text, gint offset)
{
  const std::string& t = TextOf(text);
  // The offset just past the last character, where a caret may stand, yields 0 like any other
  // offset outside the text.
  if (offset < 0 || offset >= TextCount(text))
    return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(t.c_str(), offset));
}

// A single line of text: a line or a paragraph is the whole text, a character is one.
gchar* TextAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
{
  // An offset outside the text falls to the second branch even when a character was asked for, and
  // so returns the whole text with its range.
  const gint count = TextCount(text);
  if (granularity == ATK_TEXT_GRANULARITY_CHAR && offset >= 0 && offset < count) {
    *start = offset;
    *end = offset + 1;
  } else {
    *start = 0;
    *end = count;
  }
  return TextRange(text, *start, *end);
}

gchar* TextAtBoundary(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
  // The older boundary query is mapped onto the granularity one: a character stays a character,
  // and word, sentence and line boundaries all give the whole text.
  return TextAt(text, offset, boundary == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR
                                                                 : ATK_TEXT_GRANULARITY_LINE,
                start, end);
}

void TextCharExtents(AtkText* text, gint, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords)
{
  // The position of single characters is not known here, so each one reports the box of its whole
  // control.
  NodeExtents(ATK_COMPONENT(text), x, y, w, h, coords);
}

gint TextSelections(AtkText*) { return 0; }

gchar* TextSelection(AtkText*, gint, gint* start, gint* end)
{
  *start = *end = 0;
  return nullptr;
}

void TextInit(gpointer iface, gpointer)
{
  auto* t = static_cast<AtkTextIface*>(iface);
  t->get_text = TextRange;
  t->get_character_count = TextCount;
  t->get_caret_offset = TextCaret;
  t->get_character_at_offset = TextChar;
  t->get_string_at_offset = TextAt;
  t->get_text_at_offset = TextAtBoundary;
  t->get_character_extents = TextCharExtents;
  t->get_n_selections = TextSelections;
  t->get_selection = TextSelection;
}

// Value: a progress bar's.
void ValueCurrent(AtkValue* value, GValue* out)
{
  const Shown* s = ShownOf(value);
  // g_value_init gives the GValue its type and must come before the set, which fails on a value
  // that holds no double.
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, s ? s->node.value : 0);
}

void ValueMinimum(AtkValue* value, GValue* out)
{
  const Shown* s = ShownOf(value);
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, s ? s->node.minValue : 0);
}

void ValueMaximum(AtkValue* value, GValue* out)
{
  const Shown* s = ShownOf(value);
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, s ? s->node.maxValue : 0);
}

void ValueAndText(AtkValue* value, gdouble* current, gchar** text)
{
  const Shown* s = ShownOf(value);
  *current = s ? s->node.value : 0;
  // Callers may pass null when they want just the number. The text is the value itself with a
  // percent sign, 40 giving "40%", and the caller frees it.
  if (text)
    *text = g_strdup_printf("%d%%", s ? s->node.value : 0);
}

AtkRange* ValueRange(AtkValue* value)
{
  const Shown* s = ShownOf(value);
  // The range is a new object that passes to the caller.
  return atk_range_new(s ? s->node.minValue : 0, s ? s->node.maxValue : 0, nullptr);
}

void ValueInit(gpointer iface, gpointer)
{
  auto* v = static_cast<AtkValueIface*>(iface);
  v->get_current_value = ValueCurrent;
  v->get_minimum_value = ValueMinimum;
  v->get_maximum_value = ValueMaximum;
  v->get_value_and_text = ValueAndText;
  v->get_range = ValueRange;
}

// Registers a type with the given interfaces. The base type brings the class and instance set-up;
// subtypes pass base as false and inherit both, along with the component interface. A name can be
// registered once per process, so each caller keeps the result in a function-local static.
GType RegisterNodeType(GType parent, const char* name, std::initializer_list<std::pair<GType, GInterfaceInitFunc>> ifaces,
                       bool base)
{
  GTypeInfo info{};
  // The subtypes add no fields, so one pair of sizes serves them all. A subtype with fields of its
  // own would need its own structs here.
  info.class_size = sizeof(HgAccNodeClass);
  info.class_init = base ? NodeClassInit : nullptr;
  info.instance_size = sizeof(HgAccNode);
  info.instance_init = base ? NodeInit : nullptr;
  GType type = g_type_register_static(parent, name, &info, GTypeFlags(0));
  for (const auto& [iface, init] : ifaces) {
    GInterfaceInfo ii{init, nullptr, nullptr};
    g_type_add_interface_static(type, iface, &ii);
  }
  return type;
}

GType NodeType()
{
  static GType type = RegisterNodeType(ATK_TYPE_OBJECT, "HgAccNode", {{ATK_TYPE_COMPONENT, ComponentInit}}, true);
  return type;
}
GType ButtonType()
{
  // NodeType() is evaluated as an argument, so the base type exists before a subtype is registered
  // on it, whichever is asked for first.
  static GType type = RegisterNodeType(NodeType(), "HgAccButton", {{ATK_TYPE_ACTION, ActionInit}}, false);
  return type;
}
GType FieldType()
{
  static GType type =
      RegisterNodeType(NodeType(), "HgAccField", {{ATK_TYPE_ACTION, ActionInit}, {ATK_TYPE_TEXT, TextInit}}, false);
  return type;
}
GType LabelType()
{
  static GType type = RegisterNodeType(NodeType(), "HgAccLabel", {{ATK_TYPE_TEXT, TextInit}}, false);
  return type;
}
GType BarType()
{
  static GType type = RegisterNodeType(NodeType(), "HgAccBar", {{ATK_TYPE_VALUE, ValueInit}}, false);
  return type;
}

// The type decides which interfaces a control offers, and an object cannot change its type later.
// That is why AccessibleChanged replaces a control whose role changed instead of updating it.
GType TypeFor(AccessibleRole role)
{
  switch (role) {
  case AccessibleRole::PushButton:
  case AccessibleRole::CheckBox:
    return ButtonType();
  case AccessibleRole::Text:
  case AccessibleRole::PasswordText:
    return FieldType();
  case AccessibleRole::Label:
    return LabelType();
  case AccessibleRole::ProgressBar:
    return BarType();
  }
  return NodeType();
}

AtkRole AtkRoleFor(AccessibleRole role)
{
  switch (role) {
  case AccessibleRole::PushButton:
    return ATK_ROLE_PUSH_BUTTON;
  case AccessibleRole::CheckBox:
    return ATK_ROLE_CHECK_BOX;
  case AccessibleRole::Text:
    return ATK_ROLE_ENTRY;
  case AccessibleRole::PasswordText:
    return ATK_ROLE_PASSWORD_TEXT;
  case AccessibleRole::Label:
    return ATK_ROLE_LABEL;
  case AccessibleRole::ProgressBar:
    return ATK_ROLE_PROGRESS_BAR;
  }
  return ATK_ROLE_UNKNOWN;
}

Shown ToShown(const AccessibleNode& n)
{
  Shown s;
  s.node = n;
  // The form of the conversion that returns a string puts '?' for what does not convert, so one
  // bad byte does not lose the whole text, and the g_utf8 functions that walk it get UTF-8.
  s.name = GbkToUtf8(n.name);
  s.text = GbkToUtf8(n.text);
  return s;
}

AtkObject* AreaAccessible(const AreaState& s) { return s.area ? gtk_widget_get_accessible(s.area) : nullptr; }

// The caller owns the returned reference, which goes into AreaState::children. Nothing is
// announced here; AccessibleChanged does that once the list holds the object.
AtkObject* NewNode(HWND hwnd, const AccessibleNode& n, AtkObject* parent)
{
  auto* obj = static_cast<AtkObject*>(g_object_new(TypeFor(n.role), nullptr));
  HgAccNode* self = NodeOf(obj);
  self->hwnd = hwnd;
  // Set before the ATK calls below, so that a callback they trigger finds a description.
  self->shown = new Shown(ToShown(n));
  atk_object_initialize(obj, nullptr);
  obj->role = AtkRoleFor(n.role);
  atk_object_set_name(obj, self->shown->name.c_str());
  if (parent)
    atk_object_set_parent(obj, parent);
  return obj;
}

void Retire(AtkObject* obj)
{
  // The flag comes before the notification, so a listener that asks for the states in reply
  // already sees the object as defunct. The unref is last because it may free the object.
  NodeOf(obj)->defunct = TRUE;
  atk_object_notify_state_change(obj, ATK_STATE_DEFUNCT, TRUE);
  g_object_unref(obj);
}

// The text went from a to b (UTF-8): one removal and one insertion around what they share.
void TellTextChange(AtkObject* obj, const std::string& a, const std::string& b)
{
  // Works in characters, as ATK counts them. From "abcd" to "abXd" the prefix is 2 and the suffix
  // 1: "c" is removed at 2, then "X" inserted at 2.
  const glong na = g_utf8_strlen(a.c_str(), glong(a.size())), nb = g_utf8_strlen(b.c_str(), glong(b.size()));
  glong prefix = 0;
  while (prefix < na && prefix < nb &&
         g_utf8_get_char(g_utf8_offset_to_pointer(a.c_str(), prefix)) ==
             g_utf8_get_char(g_utf8_offset_to_pointer(b.c_str(), prefix)))
    ++prefix;
  glong suffix = 0;
  // The suffix stops where the prefix ended, so no character is counted twice. From "aa" to "aaa"
  // the prefix is 2 and nothing is left of the old text for a suffix, which leaves one "a"
  // inserted at 2.
  while (suffix < na - prefix && suffix < nb - prefix &&
         g_utf8_get_char(g_utf8_offset_to_pointer(a.c_str(), na - 1 - suffix)) ==
             g_utf8_get_char(g_utf8_offset_to_pointer(b.c_str(), nb - 1 - suffix)))
    ++suffix;
  auto slice = [](const std::string& t, glong from, glong to) {
    const char* p = g_utf8_offset_to_pointer(t.c_str(), from);
    const char* q = g_utf8_offset_to_pointer(t.c_str(), to);
    return std::string(p, size_t(q - p));
  };
  // The removal goes first, since the position of the insertion is meant for the text without the
  // removed part. An empty side sends no signal.
  if (na - prefix - suffix > 0) {
    std::string gone = slice(a, prefix, na - suffix);
    g_signal_emit_by_name(obj, "text-remove", gint(prefix), gint(na - prefix - suffix), gone.c_str());
  }
  if (nb - prefix - suffix > 0) {
    std::string added = slice(b, prefix, nb - suffix);
    g_signal_emit_by_name(obj, "text-insert", gint(prefix), gint(nb - prefix - suffix), added.c_str());
  }
}

// An object that stays: what changed in it is told after its copy is replaced.
void Update(AtkObject* obj, const AccessibleNode& n)
{
  HgAccNode* self = NodeOf(obj);
  // A full copy, since the next assignment overwrites the strings in place. Listeners may query
  // the object from inside a signal, and must then find the new values.
  Shown before = *self->shown;
  *self->shown = ToShown(n);
  const Shown& now = *self->shown;
  if (before.name != now.name)
    atk_object_set_name(obj, now.name.c_str());
  if (before.text != now.text)
    TellTextChange(obj, before.text, now.text);
  if (before.node.caret != n.caret && (n.role == AccessibleRole::Text || n.role == AccessibleRole::PasswordText))
    g_signal_emit_by_name(obj, "text-caret-moved", gint(n.caret));
  // XOR leaves the bits that differ, so a state is told when it flips and not on each new
  // description.
  if ((before.node.states ^ n.states) & ACC_CHECKED)
    atk_object_notify_state_change(obj, ATK_STATE_CHECKED, (n.states & ACC_CHECKED) != 0);
  if ((before.node.states ^ n.states) & ACC_DISABLED) {
    atk_object_notify_state_change(obj, ATK_STATE_ENABLED, !(n.states & ACC_DISABLED));
    atk_object_notify_state_change(obj, ATK_STATE_SENSITIVE, !(n.states & ACC_DISABLED));
  }
  if (before.node.value != n.value)
    g_object_notify(G_OBJECT(obj), "accessible-value");
  const RECT &a = before.node.bounds, &b = n.bounds;
  if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom) {
    // The rectangle lives on the stack and is passed by address, which works because a signal's
    // handlers run before the emit returns.
    AtkRectangle r{int(b.left), int(b.top), int(b.right - b.left), int(b.bottom - b.top)};
    g_signal_emit_by_name(obj, "bounds-changed", &r);
  }
}

// Returns the first control marked as focused, or 0 for none. Ids of real controls must therefore
// differ from 0, or their focus would read as no focus.
int FocusedId(const AreaState& s)
{
  for (AtkObject* c : s.children)
    if (ShownOf(c)->node.states & ACC_FOCUSED)
      return ShownOf(c)->node.id;
  return 0;
}

AtkObject* ChildById(const AreaState& s, int id)
{
  for (AtkObject* c : s.children)
    if (ShownOf(c)->node.id == id)
      return c;
  return nullptr;
}

// The keyboard focus moved among the controls, or into or out of the client area.
void TellFocus(AreaState& s, bool areaFocused)
{
  // Losing the keyboard counts as a move to no control. Say control 3 has the focus: on focus-out
  // it is told FALSE, focusId becomes 0 and trackedId stays 3. If the keyboard returns with no
  // control marked, trackedId is still set, so the tracker is given the area.
  const int now = areaFocused ? FocusedId(s) : 0;
  if (areaFocused && now == 0 && s.trackedId != 0) {
    // The area has the keyboard and no control has the focus yet (it is coming back from the
    // game tree or the page, or its control went with its screen): the area itself is what has
    // the focus, not the control that had it last.
    s.trackedId = 0;
    if (AtkObject* area = AreaAccessible(s)) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      atk_focus_tracker_notify(area);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
  }
  // Every new description leads here, so an unchanged focus must end quietly or readers would
  // repeat the control each time.
  if (now == s.focusId)
    return;
  // Finds nothing when no control had the focus or when the old one has left the list; a retired
  // control gets no further focus event.
  if (AtkObject* old = ChildById(s, s.focusId))
    atk_object_notify_state_change(old, ATK_STATE_FOCUSED, FALSE);
  s.focusId = now;
  if (AtkObject* obj = ChildById(s, now)) {
    atk_object_notify_state_change(obj, ATK_STATE_FOCUSED, TRUE);
    s.trackedId = now;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_focus_tracker_notify(obj);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

// treeName: the screen's name from the description (GBK).
void ApplyName(AreaState& s, const std::string& treeName)
{
  AtkObject* area = AreaAccessible(s);
  if (!area)
    return;
  // A name given by the program wins over the screen's name, and that over the window title. The
  // first and last are already UTF-8; the middle one is converted.
  std::string name = !s.fixedName.empty() ? s.fixedName : !treeName.empty() ? GbkToUtf8(treeName) : s.title;
  // Setting a name notifies listeners, so an equal one is not set again.
  const char* old = atk_object_get_name(area);
  if (!old || name != old)
    atk_object_set_name(area, name.c_str());
}

// ---- The client area ----------------------------------------------------------------------

extern "C" {
struct HgArea {
  GtkDrawingArea parent;
};
struct HgAreaClass {
  GtkDrawingAreaClass parent;
};
struct HgAreaAccessible {
  GtkWidgetAccessible parent;
};
struct HgAreaAccessibleClass {
  GtkWidgetAccessibleClass parent;
};
}

HWND AreaWindow(AtkObject* obj)
{
  // An accessible can outlive its widget, and the toolkit then returns null here. The null window
  // has no state, so the area reports no children.
  GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(obj));
  return w ? static_cast<HWND>(g_object_get_data(G_OBJECT(w), "hg-window")) : nullptr;
}

gint AreaChildCount(AtkObject* obj)
{
  AreaState* s = StateOf(AreaWindow(obj));
  return s ? gint(s->children.size()) : 0;
}

AtkObject* AreaChild(AtkObject* obj, gint i)
{
  AreaState* s = StateOf(AreaWindow(obj));
  if (!s || i < 0 || size_t(i) >= s->children.size())
    return nullptr;
  // ATK's ref_child hands the caller a reference of its own, hence the extra ref; the list keeps
  // the one it has.
  return static_cast<AtkObject*>(g_object_ref(s->children[size_t(i)]));
}

// The client area is the panel of the screen shown, the drawn controls its children.
void AreaInitialize(AtkObject* obj, gpointer data)
{
  // The toolkit's own set-up runs first, as it ties the accessible to its widget; the role is set
  // after it so that the panel role is the one that stands.
  ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_WIDGET_ACCESSIBLE))->initialize(obj, data);
  obj->role = ATK_ROLE_PANEL;
}

void AreaAccessibleClassInit(gpointer klass, gpointer)
{
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->initialize = AreaInitialize;
  atk->get_n_children = AreaChildCount;
  atk->ref_child = AreaChild;
}

// A type of the client area's that only brings its own class set-up.
GType RegisterAreaType(GType parent, const char* name, guint16 classSize, GClassInitFunc classInit, guint16 instanceSize)
{
  GTypeInfo info{};
  info.class_size = classSize;
  info.class_init = classInit;
  info.instance_size = instanceSize;
  return g_type_register_static(parent, name, &info, GTypeFlags(0));
}

GType AreaAccessibleType()
{
  static GType type = RegisterAreaType(GTK_TYPE_WIDGET_ACCESSIBLE, "HgAreaAccessible", sizeof(HgAreaAccessibleClass),
                                       AreaAccessibleClassInit, sizeof(HgAreaAccessible));
  return type;
}

void AreaClassInit(gpointer klass, gpointer)
{
  // GTK creates the accessible from this type when one is first requested for the widget. The type
  // has to derive from the one the parent widget class uses.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), AreaAccessibleType());
}

GType AreaType()
{
  static GType type =
      RegisterAreaType(GTK_TYPE_DRAWING_AREA, "HgArea", sizeof(HgAreaClass), AreaClassInit, sizeof(HgArea));
  return type;
}

gboolean OnAreaFocusChange(GtkWidget*, GdkEventFocus* ev, gpointer data)
{
  if (AreaState* s = StateOf(static_cast<HWND>(data)))
    TellFocus(*s, ev->in != 0);
  // FALSE lets the event go on to other handlers.
  return FALSE;
}

void OnAreaDestroy(GtkWidget*, gpointer data)
{
  auto it = g_areas.find(static_cast<HWND>(data));
  if (it == g_areas.end())
    return;
  // The list is moved out and the state erased before any control is retired. Listeners called
  // from Retire then find a window without children, and a second destroy signal finds no entry
  // and returns.
  std::vector<AtkObject*> children = std::move(it->second.children);
  g_areas.erase(it);
  for (AtkObject* c : children)
    Retire(c);
}

}  // namespace

GtkWidget* gtkplat::NewClientArea(HWND hwnd, const char* titleUtf8)
{
  GtkWidget* area = GTK_WIDGET(g_object_new(AreaType(), nullptr));
  // The link back from the widget to its window, read by AreaWindow under the same key.
  g_object_set_data(G_OBJECT(area), "hg-window", hwnd);
  // The state must be there before the signals are connected and before AccessibleChanged, which
  // ignores windows without one. The area pointer holds no reference; OnAreaDestroy drops it with
  // the state.
  AreaState& s = g_areas[hwnd];
  s.area = area;
  s.title = titleUtf8 ? titleUtf8 : "";
  g_signal_connect_after(area, "focus-in-event", G_CALLBACK(OnAreaFocusChange), hwnd);
  g_signal_connect_after(area, "focus-out-event", G_CALLBACK(OnAreaFocusChange), hwnd);
  g_signal_connect(area, "destroy", G_CALLBACK(OnAreaDestroy), hwnd);
  return area;
}

void gtkplat::AccessibleChanged(HWND hwnd, const AccessibleTree& tree)
{
  AreaState* sp = StateOf(hwnd);
  if (!sp || !sp->area)
    return;
  AreaState& s = *sp;
  AtkObject* area = AreaAccessible(s);
  ApplyName(s, tree.name);

  // Controls that went away (or became another kind of control) leave first, from the last.
  std::map<int, const AccessibleNode*> wanted;
  // Points into tree.nodes, which outlives this call's use of the map.
  for (const AccessibleNode& n : tree.nodes)
    wanted[n.id] = &n;
  // Going from the last index down keeps the lower ones valid, so the index in each removal signal
  // is right for the list as readers know it at that moment.
  for (size_t i = s.children.size(); i-- > 0;) {
    AtkObject* c = s.children[i];
    auto it = wanted.find(ShownOf(c)->node.id);
    if (it != wanted.end() && it->second->role == ShownOf(c)->node.role)
      continue;
    // If the same id returns with another role, TellFocus would otherwise see an unchanged focus
    // and not announce the new object. With 0 here, a focused control 5 that is replaced is told
    // again as 5.
    if (ShownOf(c)->node.id == s.focusId)
      s.focusId = 0;
    s.children.erase(s.children.begin() + std::ptrdiff_t(i));
    // The signal goes out after the list has shrunk but before Retire, whose unref may free the
    // object the signal carries.
    g_signal_emit_by_name(area, "children-changed::remove", guint(i), c);
    Retire(c);
  }
  // Then the list takes the new order; new controls are announced at their places.
  std::map<int, AtkObject*> kept;
  for (AtkObject* c : s.children)
    kept[ShownOf(c)->node.id] = c;
  std::vector<AtkObject*> order;
  std::vector<size_t> added;
  for (const AccessibleNode& n : tree.nodes) {
    auto it = kept.find(n.id);
    if (it != kept.end()) {
      order.push_back(it->second);
      Update(it->second, n);
    } else {
      // The size before the push is the control's final index. With A and C kept and a tree of A,
      // B, C, the size is 1 when B comes, so B is added at 1.
      added.push_back(order.size());
      order.push_back(NewNode(hwnd, n, area));
    }
  }
  // In place before the first add signal, so a listener that asks for the child at the announced
  // index gets that child. Indices go out in rising order.
  s.children = std::move(order);
  for (size_t i : added) {
    AtkObject* c = s.children[i];
    g_signal_emit_by_name(area, "children-changed::add", guint(i), c);
    // A live line that appears with something to say says it, as one that changes does.
    if ((ShownOf(c)->node.states & ACC_LIVE) && !ShownOf(c)->text.empty())
      TellTextChange(c, std::string(), ShownOf(c)->text);
  }
  // Focus comes last, because TellFocus searches the new list and a control should be announced as
  // a child before it is named as the focus.
  TellFocus(s, gtk_widget_has_focus(s.area));
}

void gtkplat::AccessibleName(HWND hwnd, const char* utf8)
{
  GtkParts* p = Parts(hwnd);
  if (!p)
    return;
  // A tree window is a toolkit widget with its own accessible, so the name goes straight to it and
  // no AreaState is involved.
  if (hwnd->kind == WindowKind::Tree) {
    if (p->view)
      atk_object_set_name(gtk_widget_get_accessible(p->view), utf8);
    return;
  }
  if (AreaState* s = StateOf(hwnd)) {
    // A null or empty name takes the fixed name away. The title then names the area until the next
    // description brings the screen's name.
    s->fixedName = utf8 ? utf8 : "";
    ApplyName(*s, "");
  }
}
