// What a window's drawn controls are, for the desktop's screen readers. The program describes
// them (texts in GBK, bounds in client coordinates); the toolkit's accessibility bridge shows the
// description as the children of the window's client area and tells assistive technologies of
// every change. An assistive technology's request (press a button, move the focus) comes back to
// the window procedure as WM_ACCESSIBLE_ACTION, under the message loop's lock like any message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"

enum class AccessibleRole : uint8_t {
  PushButton,
  CheckBox,
  Text,
  PasswordText,  // its text is what the field draws (masks), never the password
  Label,
  ProgressBar,
};

enum : uint32_t {
  ACC_FOCUSABLE = 0x01,
  ACC_FOCUSED = 0x02,
  ACC_CHECKED = 0x04,
  ACC_LIVE = 0x08,      // its changes are announced as they come (a status line)
  ACC_DISABLED = 0x10,  // shown but not usable now (behind an open dialog)
};

// The actions a node offers; a node's actions are a mask of these, in this order.
enum AccessibleAction : int {
  ACC_ACTION_PRESS = 0,  // a button's click, a check box's toggle
  ACC_ACTION_FOCUS = 1,  // the keyboard focus moves to it
  ACC_ACTION_COUNT = 2,
};

struct AccessibleNode {
  int id = 0;  // stable while the control lives; never reused in the process
  AccessibleRole role = AccessibleRole::Label;
  std::string name;  // GBK
  std::string text;  // GBK: a field's or a label's text
  RECT bounds{0, 0, 0, 0};
  uint32_t states = 0;
  uint32_t actions = 0;  // 1 << AccessibleAction
  int caret = 0;         // a field's caret, in characters
  int value = 0, minValue = 0, maxValue = 0;

  bool operator==(const AccessibleNode& o) const
  {
    return id == o.id && role == o.role && name == o.name && text == o.text && bounds.left == o.bounds.left &&
           bounds.top == o.bounds.top && bounds.right == o.bounds.right && bounds.bottom == o.bounds.bottom &&
           states == o.states && actions == o.actions && caret == o.caret && value == o.value &&
           minValue == o.minValue && maxValue == o.maxValue;
  }
  bool operator!=(const AccessibleNode& o) const { return !(*this == o); }
};

// A window's client area: its name (the screen shown, GBK) and its controls in reading order.
struct AccessibleTree {
  std::string name;
  std::vector<AccessibleNode> nodes;
  bool operator==(const AccessibleTree& o) const { return name == o.name && nodes == o.nodes; }
  bool operator!=(const AccessibleTree& o) const { return !(*this == o); }
};

// wParam: the node's id; lParam: the AccessibleAction.
enum : UINT { WM_ACCESSIBLE_ACTION = WM_USER + 0x129 };

// Any thread: the window's controls are now these. The UI thread shows the latest description
// from its loop; descriptions published meanwhile are dropped.
void PublishAccessible(HWND hwnd, AccessibleTree tree);
// UI thread: the name a screen reader reads for a window or control (a tree), GBK.
void SetAccessibleName(HWND hwnd, const char* name);
// UI thread: an assistive technology asks for an action of one of the window's nodes.
void RequestAccessibleAction(HWND hwnd, int id, AccessibleAction action);
