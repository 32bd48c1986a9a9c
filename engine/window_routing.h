// The part of a window procedure that both programs share: the window's mouse, wheel, keys,
// size and paint messages turned into calls of the layer engine. Each program's procedure adds
// its own cases (drag strips, commands, private messages) around these.
#pragma once
#include "platform/types.h"

class BackLayer;

// Mouse moves and button messages, whose lParam holds client coordinates, and WM_MOUSELEAVE.
bool IsClientMouseMessage(UINT msg);

// A client-coordinate mouse message to the root layer; WM_MOUSELEAVE (the pointer went off the
// client area, onto a child window or off the window) leaves the hovered layer. Nothing
// without a root.
void RouteMouse(BackLayer* root, UINT msg, WPARAM wParam, LPARAM lParam);

// WM_MOUSEWHEEL carries a screen position: it is made relative to the window's top-left corner
// before the root sees it.
void RouteWheel(HWND hwnd, BackLayer* root, WPARAM wParam, LPARAM lParam);

// WM_KEYDOWN and WM_CHAR to the root layer (the focus order, then the focused layer). A key-down
// of Escape that no layer takes destroys the window, unless a box is open. Returns what the
// root answered (0: not taken).
int RouteKey(HWND hwnd, BackLayer* root, UINT msg, WPARAM wParam, LPARAM lParam);

// WM_SETFOCUS and WM_KILLFOCUS: the window's drawing got or lost the keyboard (to one of its
// desktop widgets, say); the focus ring shows only while it has it.
void RouteFocus(BackLayer* root, UINT msg);
// WM_NEXTDLGCTL: the desktop moved the keyboard on from one of the window's widgets (Tab or
// Shift+Tab in the tree, past the page's last link): the next (previous when nonzero) place of
// the focus order takes it. False when the screen has none.
bool RouteFocusStep(BackLayer* root, WPARAM previous);

// WM_PAINT: the whole client area is marked for redrawing; the next tick draws it.
void RoutePaint(BackLayer* root);

// A WM_SIZE after the engine has started. A size that differs from the engine's client size
// (or any size when force is set) is stored in the engine and the root's canvas is filled with
// opaque black; in every case the whole client area is marked for redrawing. Returns whether
// the size was stored. A zero width or height, or no root, changes nothing (false).
bool RouteClientSize(BackLayer* root, int width, int height, bool force);
