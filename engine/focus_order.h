// The keyboard's way through a screen: one order over its drawn controls (buttons, check boxes,
// text fields) and the desktop's widgets placed among them (the game tree, the page), walked by
// Tab and Shift+Tab, F6 from pane to pane; Space and Enter press a focused button or tick a
// focused box; Enter and Escape answer an open box; and the ring the engine draws round the
// focused control.
//
// The focus itself is the engine's one focus reference (g_Engine.focus, moved by SetFocusLayer
// with OnKillFocus and OnSetFocus); a desktop widget holds the keyboard through the platform's
// SetFocus while that reference is empty. Whoever follows the focus (a screen reader's view)
// listens with AddFocusListener.
#pragma once
#include <functional>
#include <vector>

#include "platform/types.h"

class BaseLayer;

// One place in the order: a drawn control, or a child window of the main window.
struct FocusStop {
  BaseLayer* layer = nullptr;
  HWND window = nullptr;
};
using FocusChain = std::function<std::vector<FocusStop>()>;

// The order of a screen (the layer the root shows in its frame slot), asked again at every
// step, so that rows made later and controls hidden meanwhile take or leave their places. A
// screen without one, and every box, is walked through its shown buttons, check boxes and
// fields in the order of its children. The screen's destructor forgets its order.
void SetFocusChain(const BaseLayer* screen, FocusChain chain);
void ForgetFocusChain(const BaseLayer* screen);

// The screen the keyboard works in: the open box, else the root's current screen (null without
// a root).
BaseLayer* FocusScreen();
// The places of screen that can take the focus now (shown, in the root's tree, a window that
// exists and is shown), in order.
std::vector<FocusStop> FocusStops(BaseLayer* screen);
// The drawn controls among them, from any thread that holds the session lock (the desktop's
// widgets are left out: only the UI thread may ask about them).
std::vector<FocusStop> DrawnFocusStops(const BaseLayer* screen);
// Where the keyboard is in stops: a desktop widget holding it, else the focus layer; -1 when
// neither is one of them.
int FocusIndex(const std::vector<FocusStop>& stops);

// Tab (+1) and Shift+Tab (-1): the next place of the current screen, round at the ends; a
// field reached this way has its whole text selected. False when the screen has no place.
bool MoveFocus(int direction);
// F6 (+1) and Shift+F6 (-1): the first place of the next pane; each desktop widget is a pane,
// and so is each run of drawn controls between them.
bool MoveFocusToPane(int direction);
// Gives the keyboard to the place (the main window's drawing takes it back for a layer).
void FocusStopNow(const FocusStop& stop, bool selectText);

// The keys the focus order takes before the focused layer sees them (the root's OnKey asks
// first): Tab, F6, Space and Enter on a focused button or check box, Enter and Escape while a
// box is open, Escape while a popup menu is open. True when taken.
bool FocusKey(UINT message, WPARAM wParam, LPARAM lParam);
// A key press of a pressing key (Space or Enter) on this control: what a click on it does.
bool PressFocusedControl(BaseLayer* control);

// Brings the focus in line with what is shown: a box that opened takes the focus onto its first
// button and a closed one gives it back; a focused control that was hidden or destroyed passes
// the focus to the next place of its screen; the ring follows the focused control. uiThread:
// the caller may use the platform (move the desktop's focus); the tick's call may not, and moves
// only among drawn controls.
void SyncFocus(bool uiThread);

// Whether the main window's drawing has the keyboard (WM_SETFOCUS / WM_KILLFOCUS): the ring is
// drawn only then.
void SetKeyboardInWindow(bool in);
bool KeyboardInWindow();
// The ring shows once the keyboard is used (true) and goes at a mouse press (false), as the
// desktop shows focus only to who moves it with keys.
void ShowFocusRing(bool byKeys);
// The ring's layer (a child of the root above its slots), or null while nothing shows it.
BaseLayer* FocusRing();

// Told each time the focus layer changes (null: no drawn control has it), on the thread that
// moved it, under the lock that thread holds. Returns an id for RemoveFocusListener.
using FocusListener = std::function<void(BaseLayer* focus)>;
int AddFocusListener(FocusListener listener);
void RemoveFocusListener(int id);
// SetFocusLayer's report; also made by SyncFocus when the focus layer went with its layer.
void NotifyFocusChanged();

// Forgets every order, the ring and the listeners (EngineReset).
void FocusOrderReset();
