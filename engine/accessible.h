// How a window's drawn controls read to a screen reader. Most of it comes from the layers
// themselves: a button is a push button named by its tip, its caption or its label; a check
// button a check box with its state; a text field a text (a password field shows only its
// masks); a text label a label with its text. What a picture does not tell (a picture button's
// name, a field's label drawn into the background, a bar whose place shows a value, lines drawn
// into a picture) the screens add here. The description follows the layers as they are built,
// shown, hidden and destroyed: this room keeps only watches on them, never a bare pointer.
//
// Everything here runs under the session lock, like every layer operation.
#pragma once
#include <string>
#include <vector>

#include "platform/accessible.h"

class BaseLayer;
class BackLayer;

// The name a screen reader reads for the layer (GBK); on the frame shown in the root's frame
// slot it names the screen.
void SetLayerAccessibleName(BaseLayer* layer, const char* name);
// The field is named by the text the label layer shows at the time.
void SetLayerLabelledBy(BaseLayer* field, BaseLayer* label);
// The label's changes are announced as they come (a status line).
void SetLayerAccessibleLive(BaseLayer* label);
// The layer shows a value (a bar whose place is the progress): a progress bar.
void SetLayerAccessibleValue(BaseLayer* layer, const char* name, int value, int minValue, int maxValue);
// Lines of text drawn into the layer's picture, one label each, the first at (x, y) inside the
// layer and each lineHeight below the one before. Empty lines are left out.
void SetLayerAccessibleLines(BaseLayer* layer, const std::vector<std::string>& lines, int x, int y, int lineHeight);

// The controls of the visible tree under root, in drawing order, with the keyboard focus and,
// while a modal dialog is open, everything outside it disabled and its labels live.
AccessibleTree DescribeAccessible(BackLayer* root);
// After a tick: describes the window again when it redrew something or the focus moved, and
// hands a description that differs from the last one to the platform.
void RefreshAccessible(BackLayer* root, bool drew);
// An assistive technology's request for node id: a press clicks a button or toggles a check
// box, a focus request focuses a field. False when the node is gone, hidden, disabled or does
// not offer the action.
bool DoAccessibleAction(BackLayer* root, int id, int action);
// Forgets every annotation and id (tests).
void ResetAccessible();
