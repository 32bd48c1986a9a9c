// Keyboard and mouse events of the client area as window messages: WM_KEYDOWN/UP with virtual
// key codes and set-1 scan codes, WM_CHAR with GBK bytes (from the input method too), mouse
// messages with MK_* flags and client coordinates, double clicks by the click-time rule, and
// WM_MOUSEWHEEL in screen coordinates. Every position comes from the event's place in our own
// window, never from the pointer's place on the screen, which a Wayland desktop does not tell.
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/gbk.h"
#include "platform/gtk/gtk_internal.h"

namespace {

enum : int {
  VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LWIN = 0x5B, VK_RWIN = 0x5C,
  VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
  VK_SNAPSHOT = 0x2C,
};

std::array<bool, 256> g_keyDown{};
GdkEvent* g_lastButton = nullptr;  // a copy of the last button press
HWND g_pointerWindow = nullptr;    // the top level the pointer was last seen over
POINT g_pointer{0, 0};             // and where, in its client coordinates

GtkParts* P(HWND hwnd) { return gtkplat::Parts(hwnd); }

// Both cases of a letter give the capital's code: GDK_KEY_a and GDK_KEY_A both become 0x41. 0
// means the key has no code, and OnKey then sends no key message for it.
int VirtualKey(guint keyval)
{
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
    return int(keyval - GDK_KEY_a) + 'A';
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
    return int(keyval - GDK_KEY_A) + 'A';
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
    return int(keyval - GDK_KEY_0) + '0';
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
    return int(keyval - GDK_KEY_KP_0) + VK_NUMPAD0;
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
    return int(keyval - GDK_KEY_F1) + VK_F1;
  switch (keyval) {
  case GDK_KEY_BackSpace: return VK_BACK;
  case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
  case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
  case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
  case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
  case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: case GDK_KEY_Meta_L: case GDK_KEY_Meta_R: return VK_MENU;
  case GDK_KEY_Pause: return VK_PAUSE;
  case GDK_KEY_Caps_Lock: return VK_CAPITAL;
  case GDK_KEY_Escape: return VK_ESCAPE;
  case GDK_KEY_space: case GDK_KEY_KP_Space: return VK_SPACE;
  case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return VK_PRIOR;
  case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return VK_NEXT;
  case GDK_KEY_End: case GDK_KEY_KP_End: return VK_END;
  case GDK_KEY_Home: case GDK_KEY_KP_Home: return VK_HOME;
  case GDK_KEY_Left: case GDK_KEY_KP_Left: return VK_LEFT;
  case GDK_KEY_Up: case GDK_KEY_KP_Up: return VK_UP;
  case GDK_KEY_Right: case GDK_KEY_KP_Right: return VK_RIGHT;
  case GDK_KEY_Down: case GDK_KEY_KP_Down: return VK_DOWN;
  case GDK_KEY_Insert: case GDK_KEY_KP_Insert: return VK_INSERT;
  case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return VK_DELETE;
  case GDK_KEY_Print: return VK_SNAPSHOT;
  case GDK_KEY_Super_L: return VK_LWIN;
  case GDK_KEY_Super_R: return VK_RWIN;
  case GDK_KEY_Menu: return VK_APPS;
  case GDK_KEY_Num_Lock: return VK_NUMLOCK;
  case GDK_KEY_Scroll_Lock: return VK_SCROLL;
  case GDK_KEY_KP_Multiply: return VK_MULTIPLY;
  case GDK_KEY_KP_Add: return VK_ADD;
  case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
  case GDK_KEY_KP_Decimal: return VK_DECIMAL;
  case GDK_KEY_KP_Divide: return VK_DIVIDE;
  case GDK_KEY_semicolon: return VK_OEM_1;
  case GDK_KEY_equal: return VK_OEM_PLUS;
  case GDK_KEY_comma: return VK_OEM_COMMA;
  case GDK_KEY_minus: return VK_OEM_MINUS;
  case GDK_KEY_period: return VK_OEM_PERIOD;
  case GDK_KEY_slash: return VK_OEM_2;
  case GDK_KEY_grave: return VK_OEM_3;
  case GDK_KEY_bracketleft: return VK_OEM_4;
  case GDK_KEY_backslash: return VK_OEM_5;
  case GDK_KEY_bracketright: return VK_OEM_6;
  case GDK_KEY_apostrophe: return VK_OEM_7;
  default: return 0;
  }
}

// Set-1 scan code and extended flag of an X key code (Linux input code + 8): the Linux codes of
// the main block equal the set-1 codes; the navigation block is extended.
void ScanCode(guint16 hardwareKeycode, int* scan, bool* extended)
{
  // X key code 38 gives 30, which is already the set-1 code 0x1E. X key code 111 gives 103, which
  // the table below turns into 0x48 with the extended flag.
  int code = int(hardwareKeycode) - 8;
  *extended = false;
  *scan = 0;
  if (code > 0 && code <= 88) {
    *scan = code;
    return;
  }
  static const struct { int linuxCode, scan; } kExtended[] = {
    {96, 0x1C}, {97, 0x1D}, {98, 0x35}, {100, 0x38}, {102, 0x47}, {103, 0x48}, {104, 0x49},
    {105, 0x4B}, {106, 0x4D}, {107, 0x4F}, {108, 0x50}, {109, 0x51}, {110, 0x52}, {111, 0x53},
    {125, 0x5B}, {126, 0x5C}, {127, 0x5D},
  };
  // A code found in neither range leaves scan 0 and extended false.
  for (auto& e : kExtended)
    if (e.linuxCode == code) {
      *scan = e.scan;
      *extended = true;
      return;
    }
}

// The key's code as printed on the key, whatever the modifiers (Shift+1 is still '1').
int VirtualKeyOf(GdkEventKey* ev)
{
  guint keyval = ev->keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(ev->window));
  guint plain = 0;
  // Translates again with no modifiers but the same layout group, so the active layout still
  // decides. If this fails, the event's own symbol is used.
  if (gdk_keymap_translate_keyboard_state(keymap, ev->hardware_keycode, GdkModifierType(0), ev->group, &plain,
                                          nullptr, nullptr, nullptr)) {
    // Keypad keys keep their own meaning (navigation or digits, by Num Lock).
    if (!(keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9))
      keyval = plain;
  }
  int vk = VirtualKey(keyval);
  // The unshifted symbol may have no code. On a French layout the key for 1 gives an ampersand
  // unshifted, so Shift with that key is found through the event's own symbol as '1'.
  return vk ? vk : VirtualKey(ev->keyval);
}

// A double-byte character becomes two WM_CHAR messages, lead byte first, and the receiver has to
// join them. A four-byte GB18030 character becomes four.
void SendGbkChars(HWND hwnd, const char* utf8, LPARAM lParam)
{
  // Character by character, so one that has no GBK form is dropped rather than mangled.
  const char* p = utf8;
  while (*p) {
    const char* next = g_utf8_next_char(p);
    std::string gbk;
    if (Utf8ToGbk(std::string_view(p, size_t(next - p)), gbk)) {
      // Unsigned, so that a byte such as 0xD6 reaches wParam as 0xD6 and is not sign-extended.
      for (unsigned char c : gbk)
        plat::DispatchEvent(hwnd, WM_CHAR, WPARAM(c), lParam);
    }
    p = next;
  }
}

// Called either from inside OnKey's filter call or later on its own, when an input method finishes
// a composition. inKeyPress tells the two apart.
void OnCommit(GtkIMContext*, const char* text, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (!hwnd->alive)
    return;
  if (P(hwnd)->inKeyPress) {
    // The key-down goes first; the characters follow it.
    P(hwnd)->committedInKeyPress = true;
    // Appended, because one key press can commit more than once.
    P(hwnd)->pendingText += text;
    return;
  }
  // No key event belongs to this text, so lParam holds just a repeat count of 1.
  SendGbkChars(hwnd, text, 1);
}

// The character Windows makes of a key the input method leaves alone: Backspace, Tab, Enter,
// Escape, and Ctrl with a letter (its control code).
int ControlChar(int vk, GdkModifierType state)
{
  // Ctrl+C: 'C' - 'A' + 1 = 3.
  if ((state & GDK_CONTROL_MASK) && vk >= 'A' && vk <= 'Z')
    return vk - 'A' + 1;
  // Other keys held with Ctrl give no character, so Ctrl+Tab does not also arrive as a tab.
  if (state & GDK_CONTROL_MASK)
    return vk == VK_BACK ? 0x7F : 0;
  switch (vk) {
  case VK_BACK: return 0x08;
  case VK_TAB: return 0x09;
  case VK_RETURN: return 0x0D;
  case VK_ESCAPE: return 0x1B;
  default: return 0;
  }
}

gboolean OnKey(GtkWidget* widget, GdkEventKey* ev, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (!hwnd->alive)
    return FALSE;
  // Keys for a child widget (tree, web view) that has the focus are its own, but F6, which goes
  // from pane to pane wherever the keyboard is.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
  if (focus && focus != P(hwnd)->area) {
    if (ev->type == GDK_KEY_PRESS) {
      P(hwnd)->childKeyTime = ev->time;
      P(hwnd)->childKeyval = ev->keyval;
    }
    if (ev->type != GDK_KEY_PRESS || ev->keyval != GDK_KEY_F6)
      return FALSE;
    plat::DispatchEvent(hwnd, WM_KEYDOWN, WPARAM(VK_F6), MakeKeyLParam(0x40, false, false));
    return TRUE;
  }

  bool down = ev->type == GDK_KEY_PRESS;
  // That key handed back once the keyboard has come here: the page used it to move the focus.
  if (down && ev->time == P(hwnd)->childKeyTime && ev->keyval == P(hwnd)->childKeyval && ev->time != 0)
    return TRUE;
  int vk = VirtualKeyOf(ev);
  int scan;
  bool extended;
  ScanCode(ev->hardware_keycode, &scan, &extended);
  LPARAM lParam = MakeKeyLParam(scan, extended, !down);
  if (down && vk && g_keyDown[vk])
    lParam |= LPARAM(DWORD(1) << 30);  // auto-repeat: the key was down before
  bool alt = (ev->state & GDK_MOD1_MASK) != 0 || vk == VK_MENU || vk == VK_F1 + 9;

  P(hwnd)->inKeyPress = true;
  P(hwnd)->committedInKeyPress = false;
  P(hwnd)->pendingText.clear();
  bool consumed = P(hwnd)->im && !alt && gtk_im_context_filter_keypress(P(hwnd)->im, ev);
  P(hwnd)->inKeyPress = false;

  if (down && consumed && !P(hwnd)->committedInKeyPress)
    return TRUE;  // the input method is composing; its text arrives with a later commit
  if (vk)
    g_keyDown[vk] = down;
  if (vk) {
    UINT msg = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    plat::DispatchEvent(hwnd, msg, WPARAM(vk), lParam);
  }
  if (!P(hwnd)->pendingText.empty()) {
    std::string text;
    text.swap(P(hwnd)->pendingText);
    SendGbkChars(hwnd, text.c_str(), lParam);
  } else if (down && !alt) {
    int ch = ControlChar(vk, GdkModifierType(ev->state));
    if (ch)
      plat::DispatchEvent(hwnd, WM_CHAR, WPARAM(ch), lParam);
  }
  return TRUE;
}

// GDK numbers the middle button 2 and the right one 3, hence the crossed pairing below.
WPARAM MouseFlags(guint state)
{
  WPARAM f = 0;
  if (state & GDK_BUTTON1_MASK) f |= MK_LBUTTON;
  if (state & GDK_BUTTON3_MASK) f |= MK_RBUTTON;
  if (state & GDK_BUTTON2_MASK) f |= MK_MBUTTON;
  if (state & GDK_SHIFT_MASK) f |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) f |= MK_CONTROL;
  return f;
}

guint ButtonMask(guint button)
{
  switch (button) {
  case 1: return GDK_BUTTON1_MASK;
  case 2: return GDK_BUTTON2_MASK;
  case 3: return GDK_BUTTON3_MASK;
  default: return 0;
  }
}

// Anything but 1 and 3 counts as the middle button; OnButton lets only 1 to 3 through.
int ButtonVk(guint button) { return button == 1 ? VK_LBUTTON : button == 3 ? VK_RBUTTON : VK_MBUTTON; }

gboolean OnButton(GtkWidget*, GdkEventButton* ev, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (!hwnd->alive || ev->button < 1 || ev->button > 3)
    return FALSE;
  // GTK's own double and triple click events are not used: the click-time rule below gives the
  // Windows order (down, up, double click, up).
  if (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE)
    return TRUE;
  // Rounds down, not toward zero: during a drag past the left edge, -0.5 becomes -1 and not 0,
  // which would lie inside the area.
  int x = int(std::floor(ev->x)), y = int(std::floor(ev->y));
  LPARAM pos = MAKELPARAM(x, y);
  // The three tables are indexed by GDK button number minus 1: left, middle, right.
  static const UINT kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static const UINT kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  static const UINT kDouble[] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
  int i = int(ev->button) - 1;

  if (ev->type == GDK_BUTTON_PRESS) {
    // Stored before the dispatch, so code run by the window procedure can get this press from
    // LastButtonEvent.
    gtkplat::NoteButtonEvent(reinterpret_cast<GdkEvent*>(ev));
    gtk_widget_grab_focus(P(hwnd)->area);
    GtkSettings* settings = gtk_widget_get_settings(P(hwnd)->area);
    int doubleTime = 400, doubleDistance = 5;
    g_object_get(settings, "gtk-double-click-time", &doubleTime, "gtk-double-click-distance", &doubleDistance,
                 nullptr);
    // A press right after a double click never counts as another one. With a limit of 400 ms,
    // presses at 1000, 1200 and 1400 give down, double click, down.
    bool isDouble = !P(hwnd)->lastWasDouble && P(hwnd)->lastButton == int(ev->button) &&
                    ev->time - P(hwnd)->lastPressTime <= guint32(doubleTime) &&
                    std::abs(x - P(hwnd)->lastPressX) <= doubleDistance && std::abs(y - P(hwnd)->lastPressY) <= doubleDistance;
    // The record is complete before the dispatch, since a nested loop in the procedure may deliver
    // the next press.
    P(hwnd)->lastWasDouble = isDouble;
    P(hwnd)->lastButton = int(ev->button);
    P(hwnd)->lastPressTime = ev->time;
    P(hwnd)->lastPressX = x;
    P(hwnd)->lastPressY = y;
    P(hwnd)->lastRootX = ev->x_root;
    P(hwnd)->lastRootY = ev->y_root;
    g_keyDown[ButtonVk(ev->button)] = true;
    // GDK's state describes the moment before the event, so a press has to add its own button and
    // a release, below, has to remove it.
    WPARAM flags = MouseFlags(ev->state | ButtonMask(ev->button));
    plat::DispatchEvent(hwnd, isDouble ? kDouble[i] : kDown[i], flags, pos);
  } else {
    g_keyDown[ButtonVk(ev->button)] = false;
    WPARAM flags = MouseFlags(ev->state & ~ButtonMask(ev->button));
    plat::DispatchEvent(hwnd, kUp[i], flags, pos);
  }
  return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (!hwnd->alive)
    return FALSE;
  int x = int(std::floor(ev->x)), y = int(std::floor(ev->y));
  gtkplat::NotePointerEvent(reinterpret_cast<GdkEvent*>(ev));
  plat::Msg msgs[2] = {
    {WM_SETCURSOR, WPARAM(0), MAKELPARAM(1 /* client area */, WM_MOUSEMOVE)},
    {WM_MOUSEMOVE, MouseFlags(ev->state), MAKELPARAM(x, y)},
  };
  plat::DispatchEvent(hwnd, msgs, 2);
  gdk_event_request_motions(ev);
  return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* ev, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (!hwnd->alive)
    return FALSE;
  int notches = 0;
  if (ev->direction == GDK_SCROLL_UP)
    notches = 1;
  else if (ev->direction == GDK_SCROLL_DOWN)
    notches = -1;
  else if (ev->direction == GDK_SCROLL_SMOOTH) {
    P(hwnd)->wheelRest -= ev->delta_y;
    notches = int(P(hwnd)->wheelRest);
    P(hwnd)->wheelRest -= notches;
  }
  gtkplat::NotePointerEvent(reinterpret_cast<GdkEvent*>(ev));
  if (!notches)
    return TRUE;
  // In screen coordinates, as the platform gives them: the client point plus the window's origin.
  WPARAM wParam = MAKEWPARAM(int(MouseFlags(ev->state)), notches * 120);
  POINT origin = gtkplat::ClientOrigin(hwnd);
  int x = int(std::floor(ev->x)) + origin.x, y = int(std::floor(ev->y)) + origin.y;
  plat::DispatchEvent(hwnd, WM_MOUSEWHEEL, wParam, MAKELPARAM(x, y));
  return TRUE;
}

gboolean OnCrossing(GtkWidget*, GdkEventCrossing* ev, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (!hwnd->alive)
    return FALSE;
  if (ev->type == GDK_ENTER_NOTIFY) {
    gtkplat::NotePointerEvent(reinterpret_cast<GdkEvent*>(ev));
    // Coming in is a move to where the pointer came in: a button reached straight from the tree
    // or the page lights at once.
    int x = int(std::floor(ev->x)), y = int(std::floor(ev->y));
    plat::Msg msgs[2] = {
      {WM_SETCURSOR, WPARAM(0), MAKELPARAM(1 /* client area */, WM_MOUSEMOVE)},
      {WM_MOUSEMOVE, MouseFlags(ev->state), MAKELPARAM(x, y)},
    };
    plat::DispatchEvent(hwnd, msgs, 2);
  } else if (ev->detail != GDK_NOTIFY_INFERIOR &&
             !(ev->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK))) {
    // Off the drawing area: onto the tree, the page, a menu or another window. (While a button
    // is held the area keeps the pointer and the release still comes here.)
    plat::DispatchEvent(hwnd, WM_MOUSELEAVE, 0, 0);
  }
  return FALSE;
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* ev, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (!hwnd->alive)
    return FALSE;
  gtkplat::NoteKeyboardFocus(hwnd, ev->in);
  if (ev->in && P(hwnd)->window)
    gtk_window_set_urgency_hint(GTK_WINDOW(P(hwnd)->window), FALSE);  // FlashWindow's call was seen
  if (P(hwnd)->im) {
    if (ev->in) {
      gtk_im_context_focus_in(P(hwnd)->im);
    } else {
      // A composition left unfinished is dropped, not committed into the next field.
      gtk_im_context_reset(P(hwnd)->im);
      gtk_im_context_focus_out(P(hwnd)->im);
    }
  }
  if (!ev->in)
    g_keyDown.fill(false);
  return FALSE;
}

// The input method's client window is the top level's own window, not the client area's. An
// X input method (XIM, fcitx) needs an X window of the client window and has GDK make one for
// it; a window of its own for the client area would sit under the child layer's window, which
// GDK then cuts out of it whole, and nothing drawn would show.
void OnRealize(GtkWidget* window, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (P(hwnd)->im)
    gtk_im_context_set_client_window(P(hwnd)->im, gtk_widget_get_window(window));
}

}  // namespace

void gtkplat::ConnectInput(HWND hwnd)
{
  P(hwnd)->im = gtk_im_multicontext_new();
  gtk_im_context_set_use_preedit(P(hwnd)->im, FALSE);
  g_signal_connect(P(hwnd)->im, "commit", G_CALLBACK(OnCommit), hwnd);
  g_signal_connect(P(hwnd)->window, "realize", G_CALLBACK(OnRealize), hwnd);
  g_signal_connect(P(hwnd)->window, "key-press-event", G_CALLBACK(OnKey), hwnd);
  g_signal_connect(P(hwnd)->window, "key-release-event", G_CALLBACK(OnKey), hwnd);
  g_signal_connect(P(hwnd)->window, "focus-in-event", G_CALLBACK(OnFocus), hwnd);
  g_signal_connect(P(hwnd)->window, "focus-out-event", G_CALLBACK(OnFocus), hwnd);
  g_signal_connect(P(hwnd)->area, "button-press-event", G_CALLBACK(OnButton), hwnd);
  g_signal_connect(P(hwnd)->area, "button-release-event", G_CALLBACK(OnButton), hwnd);
  g_signal_connect(P(hwnd)->area, "motion-notify-event", G_CALLBACK(OnMotion), hwnd);
  g_signal_connect(P(hwnd)->area, "scroll-event", G_CALLBACK(OnScroll), hwnd);
  g_signal_connect(P(hwnd)->area, "enter-notify-event", G_CALLBACK(OnCrossing), hwnd);
  g_signal_connect(P(hwnd)->area, "leave-notify-event", G_CALLBACK(OnCrossing), hwnd);
}

void gtkplat::NoteButtonEvent(const GdkEvent* ev)
{
  if (g_lastButton)
    gdk_event_free(g_lastButton);
  g_lastButton = gdk_event_copy(ev);
  NotePointerEvent(ev);
}

bool gtkplat::EventClientPoint(const GdkEvent* ev, HWND* topLevel, POINT* pt)
{
  double x = 0, y = 0;
  GtkWidget* widget = ev ? gtk_get_event_widget(const_cast<GdkEvent*>(ev)) : nullptr;
  if (!widget || !gdk_event_get_coords(ev, &x, &y))
    return false;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  HWND hwnd = top ? static_cast<HWND>(g_object_get_data(G_OBJECT(top), "hg-window")) : nullptr;
  GtkParts* p = hwnd && hwnd->alive ? P(hwnd) : nullptr;
  if (!p || !p->area)
    return false;
  // From the event's window (a view's inner window, say) up to the widget's own window: these
  // are the toolkit's windows inside ours, so this holds whether or not the desktop tells
  // where our window is.
  GdkWindow* own = gtk_widget_get_window(widget);
  GdkWindow* w = ev->any.window;
  while (w && w != own) {
    gdk_window_coords_to_parent(w, x, y, &x, &y);
    w = gdk_window_get_parent(w);
  }
  if (!w)
    return false;
  if (!gtk_widget_get_has_window(widget)) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    x -= a.x;
    y -= a.y;
  }
  int cx = 0, cy = 0;
  if (!gtk_widget_translate_coordinates(widget, p->area, int(std::floor(x)), int(std::floor(y)), &cx, &cy))
    return false;
  *topLevel = hwnd;
  *pt = POINT{cx, cy};
  return true;
}

void gtkplat::NotePointerEvent(const GdkEvent* ev)
{
  HWND top = nullptr;
  POINT pt;
  if (EventClientPoint(ev, &top, &pt)) {
    g_pointerWindow = top;
    g_pointer = pt;
  }
}

bool gtkplat::PointerInClient(HWND* top, POINT* client)
{
  // The event being handled (the click a notification reports), else the last one seen.
  bool known = false;
  if (GdkEvent* current = gtk_get_current_event()) {
    known = EventClientPoint(current, top, client);
    gdk_event_free(current);
  }
  if (!known && IsWindow(g_pointerWindow)) {
    *top = g_pointerWindow;
    *client = g_pointer;
    known = true;
    // Where it is now, asked of the window itself (the pointer may have moved since its last
    // event was handled).
    if (!DevicePosition(g_pointerWindow, client))
      *client = g_pointer;
  }
  return known;
}

bool gtkplat::DevicePosition(HWND top, POINT* client)
{
  GtkParts* p = P(top);
  GdkWindow* area = p && p->area ? gtk_widget_get_window(p->area) : nullptr;
  GdkSeat* seat = area ? gdk_display_get_default_seat(gdk_window_get_display(area)) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer)
    return false;
  int x = 0, y = 0;
  gdk_window_get_device_position(area, pointer, &x, &y, nullptr);
  *client = POINT{x, y};
  return true;
}

bool gtkplat::CursorPos(POINT* pt)
{
  HWND top = nullptr;
  POINT client{0, 0};
  if (!PointerInClient(&top, &client))
    return false;
  POINT origin = ClientOrigin(top);
  *pt = POINT{client.x + origin.x, client.y + origin.y};
  return true;
}

// Null until the first button press.
const GdkEvent* gtkplat::LastButtonEvent() { return g_lastButton; }

void gtkplat::ImeCaret(HWND hwnd, const RECT& rc)
{
  GtkParts* p = P(hwnd);
  if (!p || !p->im)
    return;
  // The input method places its window from the top level's origin.
  int x = rc.left, y = rc.top;
  if (p->area && p->window)
    gtk_widget_translate_coordinates(p->area, p->window, rc.left, rc.top, &x, &y);
  GdkRectangle r{x, y, std::max<int>(rc.right - rc.left, 1), std::max<int>(rc.bottom - rc.top, 1)};
  gtk_im_context_set_cursor_location(p->im, &r);
}

void gtkplat::ImeReset(HWND hwnd)
{
  GtkParts* p = P(hwnd);
  if (p && p->im)
    gtk_im_context_reset(p->im);
}

// Follows the Windows convention: the high bit means down, so the result is negative for a held
// key.
short gtkplat::KeyState(int virtualKey)
{
  if (virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU) {
    // Modifiers from the toolkit's own state when it has one (a key pressed before the focus came).
    GdkModifierType state;
    // Succeeds only while an event that carries a state is being handled; otherwise the table
    // answers for modifiers too.
    if (gtk_get_current_event_state(&state)) {
      guint mask = virtualKey == VK_SHIFT ? GDK_SHIFT_MASK : virtualKey == VK_CONTROL ? GDK_CONTROL_MASK : GDK_MOD1_MASK;
      return (state & mask) ? short(0x8000) : 0;
    }
  }
  // The index is not checked, so virtualKey must be 0 to 255.
  return g_keyDown[size_t(virtualKey)] ? short(0x8000) : 0;
}
