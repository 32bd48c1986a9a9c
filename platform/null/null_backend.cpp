// The null backend: windows without pixels on any screen that get their messages the same way,
// a desktop of a size tests set, an in-process clipboard, menus a test chooses from, trees laid
// out in fixed rows, web views that keep a history. Headless tests and frame dumps run on it.
#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/dispatch.h"
#include "platform/null/null_internal.h"
#include "platform/tree_model.h"

namespace {

// Supplies the table of functions the platform layer calls through NullBackend. Many entries do
// nothing but report success, so callers carry on as they would with a display; others read or
// write the plain globals below. Tests set the desktop and pointer through the SetHeadless
// functions and read the input-method state back with GetHeadlessIme. No lock guards these
// globals.
int g_width = 1024, g_height = 768, g_depth = 32;
POINT g_cursor{0, 0};
std::string g_clipboard;  // UTF-8
HWND g_imeWindow = nullptr;
RECT g_imeCaret{0, 0, 0, 0};
int g_imeResets = 0;

// GDK_SCALE's whole number from 1 to the largest scale; 1 when unset or anything else.
int ScaleFromEnvironment()
{
  const char* value = std::getenv("GDK_SCALE");
  if (!value || value[0] < '1' || value[0] > '0' + kMaxWindowScale || value[1] != 0)
    return 1;
  return value[0] - '0';
}

bool CreateTopLevel(HWND hwnd, const char*, int)
{
  // Without a desktop the scale is the one GDK_SCALE asks for, as on an X11 desktop, so that
  // headless runs can draw at any scale.
  hwnd->scale = ScaleFromEnvironment();
  ResizeFrontBuffer(hwnd, hwnd->width, hwnd->height);
  nullplat::OpenFrameDump(hwnd);
  return true;
}

void ShowNewTopLevel(HWND hwnd) { PostPaintMessage(hwnd); }
bool CreateChild(HWND) { return true; }
void DestroyWidgets(HWND) {}
bool Moved(HWND) { return true; }
bool ScreenPos(HWND, int*, int*) { return true; }
void SetTitle(HWND, const char*) {}

void Show(HWND hwnd, int cmd)
{
  if (hwnd->parent || cmd == SW_HIDE)
    return;
  bool minimize = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED;
  if (minimize == hwnd->minimized)
    return;
  // Stored before WM_SIZE goes out, so a handler that calls Show again with the same command
  // returns early.
  hwnd->minimized = minimize;
  if (minimize)
    plat::CallProc(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  else
    plat::CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(hwnd->width, hwnd->height));
}

void BeginDrag(HWND) {}
void Flash(HWND) {}
void Focus(HWND) {}
short KeyState(int) { return 0; }

bool CursorPos(POINT* pt)
{
  *pt = g_cursor;
  return true;
}

void ApplyCursor(HWND) {}
void ImeCaret(HWND hwnd, const RECT& rc)
{
  g_imeWindow = hwnd;
  g_imeCaret = rc;
}

void ImeReset(HWND hwnd)
{
  g_imeWindow = hwnd;
  ++g_imeResets;
}

void Desktop(RECT* screen, RECT* work, int* depth)
{
  *screen = RECT{0, 0, g_width, g_height};
  *work = *screen;
  *depth = g_depth;
}

// Zero means no answer: MessageBoxA then writes to standard error and returns the default button.
int MessageBox(HWND, const char*, const char*, UINT) { return 0; }

bool SetClipboardText(const std::string& utf8)
{
  g_clipboard = utf8;
  return true;
}

bool GetClipboardText(std::string* utf8)
{
  *utf8 = g_clipboard;
  return true;
}

bool TreeCreate(HWND) { return true; }
void TreeChanged(HWND, TreeChange, PlatformTreeItem*) {}

bool PopupShow(HWND, const PopupMenuItem*, int, const POINT*) { return true; }
void PopupClose() {}

bool PopupChoose(UINT id)
{
  PopupMenuChosen(id);
  return true;
}

HeadlessFileIconFunc g_fileIcons = nullptr;

bool FileIcon16(const char* nativePath, BYTE* bgra16x16) { return g_fileIcons && g_fileIcons(nativePath, bgra16x16); }

const PlatformBackend kNull = {
  "null",
  CreateTopLevel, ShowNewTopLevel, CreateChild, DestroyWidgets, Moved, ScreenPos, SetTitle, Show,
  BeginDrag, Flash, Focus, KeyState, CursorPos, ApplyCursor, ImeCaret, ImeReset,
  Desktop,
  nullplat::Presented,
  MessageBox,
  SetClipboardText, GetClipboardText,
  TreeCreate, TreeChanged, nullplat::TreeTextRect, nullplat::TreeClickAt,
  nullplat::TreeKeyDown,
  PopupShow, PopupClose, PopupChoose,
  FileIcon16,
  nullptr,
  nullptr, nullptr,  // nobody reads the controls of a window without pixels
};

}  // namespace

const PlatformBackend& NullBackend() { return kNull; }

void SetHeadlessDesktop(int width, int height, int depth)
{
  g_width = width;
  g_height = height;
  g_depth = depth;
}

void SetHeadlessCursorPos(int x, int y) { g_cursor = POINT{x, y}; }

void SetHeadlessWindowScale(HWND hwnd, int scale)
{
  if (!IsWindow(hwnd) || scale < 1 || scale > kMaxWindowScale)
    return;
  hwnd->scale = scale;
  ResizeFrontBuffer(hwnd, hwnd->width, hwnd->height);
  PostPaintMessage(hwnd);
}

void SetHeadlessFileIcons(HeadlessFileIconFunc answer) { g_fileIcons = answer; }

// The outputs are written even when the result is false. ImeReset changes the window but not the
// caret, so the two may come from different windows.
bool GetHeadlessIme(HWND* hwnd, RECT* caret, int* resets)
{
  *hwnd = g_imeWindow;
  *caret = g_imeCaret;
  *resets = g_imeResets;
  return g_imeWindow != nullptr;
}
