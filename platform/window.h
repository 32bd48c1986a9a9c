// Windows and their messages, on the platform's toolkit. Every function here is for the UI
// thread, except PostMessageA, FlashWindow, the input-method calls and the present call, which
// any thread may make.
#pragma once
#include <functional>
#include "platform/dib.h"
#include "platform/lock.h"
#include "platform/messages.h"
#include "platform/types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Chooses the backend, once: the desktop (GTK), or the null backend when HALLGATE_BACKEND is
// "null". False when there is no display and none was asked for. Without this call (tests)
// windows are the null backend's: no pixels on any screen, the same messages. applicationId,
// when given, is the name the program's windows carry for the desktop (X11 class, Wayland
// application id): the id of its desktop entry; otherwise they carry the program's file name.
// gl: whether the toolkit may set up OpenGL for the program's windows. Every window of ours is
// drawn into its own pixels; only the web view composes with OpenGL. Without it, the X11
// toolkit does not load the GL driver at start (tens of megabytes and a good part of the
// start-up time on most machines); a GDK_GL the user set is left as it is.
enum class ToolkitGl { Allowed, Off };
bool PlatformInit(const char* applicationId = nullptr, ToolkitGl gl = ToolkitGl::Allowed);

// A registered window class: its name, window procedure and icon (an icon number of the
// program, see the skin).
bool RegisterWindowClass(const char* className, WNDPROC proc, int iconId);

// Creates a visible top-level window without caption bar or sizing border, with the client size
// given, at (x, y) on the screen. The procedure receives WM_CREATE, then the first WM_SIZE,
// before this returns. Returns nullptr when the class is unknown, WM_CREATE answers -1 or the
// window was destroyed meanwhile. Without a display (tests) the window has no pixels on any
// screen but gets its messages the same way.
HWND CreateMainWindow(const char* className, const char* title, int x, int y, int clientWidth, int clientHeight);
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// Posts from any thread; the message is dispatched on the UI thread by the message loop.
bool PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// What a window procedure does with the messages it does not handle: WM_CLOSE destroys the
// window, WM_NCLBUTTONDOWN on the caption (wParam HTCAPTION) starts dragging it, WM_SETCURSOR
// sets the arrow; everything else gives 0.
enum : WPARAM { HTCAPTION = 2 };
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The message loop. For every message: lock->EnterOnUiThread(), then beforeDispatch (the
// lobby shows one queued notice there), dispatch, lock->Leave(). Returns the quit code.
// lock may be null (no lock taken).
int RunMessageLoop(CriticalSection* lock, const std::function<void()>& beforeDispatch);

// A child window: a rectangle of parent's client area (client coordinates) that holds a
// toolkit widget (the web view) over the engine's drawing. MoveWindow, ShowWindow,
// GetClientRect, IsWindow and DestroyWindow work on it; moving it does not resize what it holds.
HWND CreateChildWindow(HWND parent, int x, int y, int width, int height);

bool GetClientRect(HWND hwnd, RECT* rc);
bool GetWindowRect(HWND hwnd, RECT* rc);
// Moves and sizes the window; width and height are the outer size (equal to the client size
// here, since the windows have no frame).
// Where the desktop does not let a program place its windows (Wayland), a top level asked to
// cover the work area is maximised instead, and any other size ends that; the size a maximise
// gives comes later, with its WM_SIZE.
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// True from such a maximise until the desktop has given the window its size and the WM_SIZE
// has been sent (never where programs place their windows themselves).
bool WindowSizePending(HWND hwnd);
bool SetWindowTitle(HWND hwnd, const char* title);
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9 };
bool ShowWindow(HWND hwnd, int cmd);
// A child window shown by ShowWindow inside parents that are shown too (a top level: while it
// exists).
bool IsWindowVisible(HWND hwnd);
// Starts moving the window with the mouse, as a press on a caption bar does.
void BeginWindowDrag(HWND hwnd);
// Asks for the user's attention (the desktop's urgency hint, until the window gets the focus).
// Any thread: the UI thread does it from its loop.
void FlashWindow(HWND hwnd);
// The pointer's position on the screen, as the platform's screen coordinates: a window's client
// point plus its GetWindowRect origin, so ScreenToClient gives the point back. Where the
// desktop tells no program its windows' places (Wayland), that origin is the place the program
// last asked for, and the position comes from the pointer's last event in one of its windows.
bool GetCursorPos(POINT* pt);
bool ClientToScreen(HWND hwnd, POINT* pt);
bool ScreenToClient(HWND hwnd, POINT* pt);
void SetFocus(HWND hwnd);
HWND GetFocus();
// Key state as GetKeyState: the high bit set while the key is down.
short GetKeyState(int virtualKey);
// The input method: the caret's rectangle in hwnd's client coordinates (its candidate window
// opens there), and dropping an unfinished composition (the focus moved to another field).
// Any thread: the UI thread applies them from its loop.
void SetImeCaretRect(HWND hwnd, const RECT& rc);
void ResetIme(HWND hwnd);

// The desktop.
bool GetWorkArea(RECT* rc);
int GetScreenWidth();
int GetScreenHeight();
int GetScreenDepth();
// The system's full-window dragging setting; this platform has none to switch.
bool GetFullWindowDrag();
void SetFullWindowDrag(bool on);
// Tests without display: the desktop the calls above report (default 1024 x 768, 32 bits,
// work area the whole screen), and the pointer's position GetCursorPos reports (default 0, 0).
void SetHeadlessDesktop(int width, int height, int depth);
void SetHeadlessCursorPos(int x, int y);
// Tests without display: a top level goes to a screen of another scale, as a desktop reports it
// (the front buffer takes the new device size, and a repaint is asked for).
void SetHeadlessWindowScale(HWND hwnd, int scale);
// Tests without display: the window, caret rectangle and count of resets the input method was
// last given (false before any).
bool GetHeadlessIme(HWND* hwnd, RECT* caret, int* resets);
// Tests without display: who answers the desktop's file-icon question (native path, 16 x 16
// BGRA out); null, the default, has no icon for any file.
using HeadlessFileIconFunc = bool (*)(const char* nativePath, BYTE* bgra16x16);
void SetHeadlessFileIcons(HeadlessFileIconFunc answer);

// Cursors, registered by the programs in their order (arrow, hand); the engine picks by index.
enum CursorKind { CURSOR_ARROW, CURSOR_HAND };
void SetCursorKind(HWND hwnd, CursorKind kind);
CursorKind GetCursorKind(HWND hwnd);

// The device pixels per logical pixel of a top level's screen (1 .. kMaxWindowScale): the
// desktop's integer scale (GDK_SCALE on X11, the output's scale on Wayland), which may change
// while the window lives (moved to another screen). Window sizes, places and mouse messages
// are logical; the front buffer, and every block presented to it, is in device pixels. Any
// thread; 1 for no window.
constexpr int kMaxWindowScale = 4;
int WindowScale(HWND hwnd);

// Copies the rectangle rc of a B, G, R, A pixel block (the back surface; stride in bytes) into
// the window's front buffer and asks for a repaint of that area. Any thread. The block, its
// size and rc are in device pixels at scale; a block of another scale than the front buffer's
// is not taken. Headless, when HALLGATE_FRAME_DUMP names a folder, each present writes the whole
// front buffer there as frame-000001.png, frame-000002.png, ... (one count for the process).
void PresentRect(HWND hwnd, const BYTE* pixels, int stride, int width, int height, const RECT& rc, int scale = 1);
// Presents the rectangle rc of a window-backed block as PresentRect does, except that a frame
// covering the whole client area is not copied: the front buffer takes the block's pixels and
// the block gets the front buffer's, which hold an older frame (back->pBits changes). The front
// buffer takes the block's shape at the first such frame, so that the next ones are exchanged.
void PresentFrame(HWND hwnd, HBITMAP back, const RECT& rc, int scale = 1);
// Copies rc of the front buffer (clipped to it and to width x height) into a pixel block of
// the same scale; device pixels, as PresentRect.
void ReadFrontRect(HWND hwnd, BYTE* pixels, int stride, int width, int height, const RECT& rc, int scale = 1);
// One pixel of the front buffer at device pixel (x, y) (B, G, R, X as a little-endian DWORD);
// false outside it.
bool ReadFrontBuffer(HWND hwnd, int x, int y, DWORD* pixel);
