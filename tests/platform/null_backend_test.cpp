// The null backend (no PlatformInit): frames presented by the engine are dumped as PNG files
// equal to what it drew, whole frames are exchanged with the front buffer, child windows sit at client coordinates, the input method hears of the
// focused field's caret.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/back_layer.h"
#include "engine/edit_input_layer.h"
#include "engine/engine.h"
#include "engine/static_layer.h"
#include "engine/text_layer.h"
#include "media/pic_manager.h"
#include "media/surface.h"
#include "platform/image_codec.h"
#include "platform/text.h"
#include "platform_test_util.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 160, kH = 120;

HWND MakeWindow(int x = 0, int y = 0, int w = kW, int h = kH)
{
  static bool registered = RegisterWindowClass("NullTest", RecordingProc, 0);
  EXPECT_TRUE(registered);
  return CreateMainWindow("NullTest", "", x, y, w, h);
}

PicManager& Pics()
{
  static PicManager* pics = [] {
    auto* p = new PicManager();
    p->InitManager(100, 100);
    RegisterCursor(CURSOR_ARROW);
    RegisterCursor(CURSOR_HAND);
    return p;
  }();
  return *pics;
}

std::vector<fs::path> Frames(const fs::path& dir)
{
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(dir))
    out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The dump test's scene drawn straight into a Surface: the frame's colour, a red box at (x, y),
// the blended layer's green box over both (a layer's fill is opaque).
std::unique_ptr<Surface> DumpScene(int redX, int redY)
{
  auto want = std::make_unique<Surface>();
  want->Create(kW, kH);
  want->FillAll(0xFF203040);
  want->Fill(redX, redY, redX + 30, redY + 20, 0xFFFF0000);
  Surface green;
  green.Create(40, 30);
  green.FillAll(0xFF00FF00);
  green.BlitTrans(want.get(), 0, 0, 25, 25, 40, 30, 255);
  return want;
}

// The PNG's pixels equal the Surface's (B, G, R; the fourth byte is not kept).
void ExpectFrameEquals(const fs::path& png, const Surface* canvas)
{
  std::ifstream f(png, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  DecodedImage img;
  std::string error;
  ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), img, ImageFrames::First, error)) << png << ": " << error;
  ASSERT_EQ(img.width, kW);
  ASSERT_EQ(img.height, kH);
  int mismatches = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      DWORD want = canvas->Row(y)[x] & 0xFFFFFF;
      DWORD got = img.frames[0].pixels[size_t(y) * kW + size_t(x)] & 0xFFFFFF;
      if (want != got && ++mismatches < 5)
        ADD_FAILURE() << png.filename() << " (" << x << "," << y << "): " << std::hex << got << " != " << want;
    }
  EXPECT_EQ(mismatches, 0);
}

struct TempDir {
  TempDir()
  {
    char tmpl[] = "/tmp/hg_platform_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

}  // namespace

TEST(FrameDump, EachPresentWritesTheWholeFrontBufferAsTheEngineDrewIt)
{
  TempDir dir;
  setenv("HALLGATE_FRAME_DUMP", (dir.path / "frames").c_str(), 1);
  HWND hwnd = MakeWindow();
  unsetenv("HALLGATE_FRAME_DUMP");
  ASSERT_NE(hwnd, nullptr);

  // Declared so that the root goes first, as the programs' never-destroyed layers would.
  StaticLayer red("red"), blend("blend"), frame("frame");
  BackLayer root;
  ASSERT_TRUE(root.CreateMain(kW, kH, hwnd, &Pics()));
  EngineInit(hwnd, &root, &Pics(), EngineProfile::Lobby);
  ASSERT_TRUE(frame.CreateBlank(kW, kH, BLIT_COMMON, 255, POINT{0, 0}, &root));
  frame.FillColour(0xFF203040);
  root.SetFrameLayer(&frame);
  ASSERT_TRUE(red.CreateBlank(30, 20, BLIT_COMMON, 255, POINT{0, 0}, &frame));
  red.FillColour(0xFFFF0000);
  ASSERT_TRUE(frame.AddChild(&red, 10, 15));
  // A half-transparent layer over both: the dump holds the blended result the engine drew.
  ASSERT_TRUE(blend.CreateBlank(40, 30, BLIT_TRANS, 255, POINT{0, 0}, &frame));
  blend.FillColour(0x8000FF00);
  ASSERT_TRUE(frame.AddChild(&blend, 25, 25));

  root.OnTick();
  auto frames = Frames(dir.path / "frames");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].filename(), "frame-000001.png");
  ExpectFrameEquals(frames[0], DumpScene(10, 15).get());

  // A tick with nothing changed presents nothing, so writes nothing.
  root.OnTick();
  EXPECT_EQ(Frames(dir.path / "frames").size(), 1u);

  // A small change presents a small rectangle; the dump is still the whole frame.
  red.SetPos(100, 80);
  root.OnTick();
  frames = Frames(dir.path / "frames");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].filename(), "frame-000002.png");
  ExpectFrameEquals(frames[1], DumpScene(100, 80).get());
  DWORD px = 0;
  ASSERT_TRUE(ReadFrontBuffer(hwnd, 105, 85, &px));
  EXPECT_EQ(px & 0xFFFFFF, 0xFF0000u);

  frame.RemoveChild(&red, false);
  frame.RemoveChild(&blend, false);
  EngineReset();
  DestroyWindow(hwnd);
}

DWORD FrontPixel(HWND hwnd, int x, int y)
{
  DWORD px = 0xDEADBEEF;
  EXPECT_TRUE(ReadFrontBuffer(hwnd, x, y, &px)) << x << "," << y;
  return px & 0xFFFFFF;
}

// A whole frame is handed to the front buffer rather than copied, so the canvas then holds an
// older frame: a later redraw must still start from the last frame where no layer paints, and
// from black after the canvas was blackened (a new window size).
TEST(FrontBuffer, WholeFramesAreExchangedAndRedrawsKeepWhatNoLayerPaints)
{
  HWND hwnd = MakeWindow();
  ASSERT_NE(hwnd, nullptr);
  StaticLayer box("box"), frame("frame");
  BackLayer root;
  ASSERT_TRUE(root.CreateMain(kW, kH, hwnd, &Pics()));
  EngineInit(hwnd, &root, &Pics(), EngineProfile::Lobby);
  // The frame covers the left half; nothing paints the right half.
  ASSERT_TRUE(frame.CreateBlank(kW / 2, kH, BLIT_COMMON, 255, POINT{0, 0}, &root));
  frame.FillColour(0xFF203040);
  root.SetFrameLayer(&frame);
  ASSERT_TRUE(box.CreateBlank(10, 10, BLIT_COMMON, 255, POINT{0, 0}, &frame));
  box.FillColour(0xFFFF0000);
  ASSERT_TRUE(frame.AddChild(&box, 5, 5));
  root.FillCanvas(0xFF0000FF);

  BYTE* drawnInto = root.CanvasBitmap()->pBits;
  InvalidateWindow();
  root.OnTick();
  EXPECT_NE(root.CanvasBitmap()->pBits, drawnInto);  // exchanged, not copied
  EXPECT_EQ(root.Canvas()->Pixels(), root.CanvasBitmap()->pBits);
  EXPECT_EQ(FrontPixel(hwnd, 7, 7), 0xFF0000u);
  EXPECT_EQ(FrontPixel(hwnd, 30, 30), 0x203040u);
  EXPECT_EQ(FrontPixel(hwnd, kW - 5, 5), 0x0000FFu);

  // A part of the window, across both halves: copied; the right half keeps the last frame's blue.
  box.SetPos(kW / 2 - 20, 50);
  AddDirty(RECT{kW / 2 - 30, 40, kW, 80});
  drawnInto = root.CanvasBitmap()->pBits;
  root.OnTick();
  EXPECT_EQ(root.CanvasBitmap()->pBits, drawnInto);
  EXPECT_EQ(FrontPixel(hwnd, kW / 2 - 15, 55), 0xFF0000u);
  EXPECT_EQ(FrontPixel(hwnd, kW - 5, 60), 0x0000FFu);

  // Two whole frames in a row, then a part: still the last frame's pixels outside the frame.
  InvalidateWindow();
  root.OnTick();
  InvalidateWindow();
  root.OnTick();
  AddDirty(RECT{kW / 2, 0, kW, kH});
  root.OnTick();
  EXPECT_EQ(FrontPixel(hwnd, kW - 5, 5), 0x0000FFu);
  EXPECT_EQ(FrontPixel(hwnd, kW / 2 - 15, 55), 0xFF0000u);

  // Blackened (a new size): what no layer paints is black from the next redraw on.
  root.FillCanvas(0xFF000000);
  InvalidateWindow();
  root.OnTick();
  EXPECT_EQ(FrontPixel(hwnd, kW - 5, 5), 0u);
  AddDirty(RECT{kW / 2, 0, kW, kH});
  root.OnTick();
  EXPECT_EQ(FrontPixel(hwnd, kW - 5, 5), 0u);

  frame.RemoveChild(&box, false);
  EngineReset();
  DestroyWindow(hwnd);
}

// The lobby asks for a canvas of the screen's size, larger than its first window: the canvas's
// block is the window's size, so whole frames are exchanged from the first one; a smaller window
// keeps the block; a larger one gets a canvas of its size at the next tick, black where nothing
// paints, up to the size asked for, past which the window's rest stays black.
TEST(FrontBuffer, TheCanvasIsTheWindowsSizeAndGrowsWithItUpToTheSizeAskedFor)
{
  HWND hwnd = MakeWindow();
  ASSERT_NE(hwnd, nullptr);
  StaticLayer frame("frame");
  BackLayer root;
  ASSERT_TRUE(root.CreateMain(kW * 2, kH * 2, hwnd, &Pics()));
  EngineInit(hwnd, &root, &Pics(), EngineProfile::Lobby);
  EXPECT_EQ(root.Canvas()->Width(), kW);
  EXPECT_EQ(root.Canvas()->Height(), kH);
  ASSERT_TRUE(frame.CreateBlank(kW * 2, kH * 2, BLIT_COMMON, 255, POINT{0, 0}, &root));
  frame.FillColour(0xFF445566);
  root.SetFrameLayer(&frame);

  BYTE* drawnInto = root.CanvasBitmap()->pBits;
  InvalidateWindow();
  root.OnTick();
  EXPECT_NE(root.CanvasBitmap()->pBits, drawnInto);  // exchanged at once
  EXPECT_EQ(FrontPixel(hwnd, 0, 0), 0x445566u);
  EXPECT_EQ(FrontPixel(hwnd, kW - 1, kH - 1), 0x445566u);
  DWORD px;
  EXPECT_FALSE(ReadFrontBuffer(hwnd, kW, 0, &px));

  // Smaller: the same canvas.
  MoveWindow(hwnd, 0, 0, kW - 40, kH - 30, false);
  SetClientSize(kW - 40, kH - 30);
  root.OnTick();
  EXPECT_EQ(root.Canvas()->Width(), kW);
  // Larger, within the size asked for: a canvas of the window's size, all of it drawn.
  MoveWindow(hwnd, 0, 0, kW * 3 / 2, kH + 20, false);
  SetClientSize(kW * 3 / 2, kH + 20);
  frame.FillColour(0xFF112233);
  root.OnTick();
  EXPECT_EQ(root.Canvas()->Width(), kW * 3 / 2);
  EXPECT_EQ(root.Canvas()->Height(), kH + 20);
  EXPECT_EQ(FrontPixel(hwnd, kW * 3 / 2 - 1, kH + 19), 0x112233u);
  EXPECT_EQ(FrontPixel(hwnd, 0, 0), 0x112233u);
  // Past it: the canvas stops at the size asked for; the window's rest is black.
  MoveWindow(hwnd, 0, 0, kW * 3, kH, false);
  SetClientSize(kW * 3, kH);
  root.OnTick();
  EXPECT_EQ(root.Canvas()->Width(), kW * 2);
  EXPECT_EQ(FrontPixel(hwnd, kW * 2 - 1, 5), 0x112233u);
  EXPECT_EQ(FrontPixel(hwnd, kW * 3 - 1, 5), 0u);

  EngineReset();
  DestroyWindow(hwnd);
}

TEST(FrameDump, WithoutTheVariableNothingIsWritten)
{
  TempDir dir;
  unsetenv("HALLGATE_FRAME_DUMP");
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  HWND hwnd = MakeWindow();
  std::vector<BYTE> pixels(size_t(kW) * kH * 4, 0x7F);
  PresentRect(hwnd, pixels.data(), kW * 4, kW, kH, RECT{0, 0, kW, kH});
  EXPECT_TRUE(fs::is_empty(dir.path));
  ASSERT_EQ(chdir("/tmp"), 0);
  DestroyWindow(hwnd);
}

TEST(NullWindows, ChildWindowsSitAtClientCoordinatesAndGoWithTheirParent)
{
  HWND main = MakeWindow(100, 50, 300, 200);
  ASSERT_NE(main, nullptr);
  HWND child = CreateChildWindow(main, 10, 20, 30, 40);
  ASSERT_NE(child, nullptr);
  RECT rc;
  ASSERT_TRUE(GetWindowRect(child, &rc));
  EXPECT_EQ(rc.left, 110);
  EXPECT_EQ(rc.top, 70);
  EXPECT_EQ(rc.right, 140);
  EXPECT_EQ(rc.bottom, 110);
  ASSERT_TRUE(GetClientRect(child, &rc));
  EXPECT_EQ(rc.right, 30);
  EXPECT_EQ(rc.bottom, 40);
  POINT pt{5, 5};
  ASSERT_TRUE(ClientToScreen(child, &pt));
  EXPECT_EQ(pt.x, 115);
  EXPECT_EQ(pt.y, 75);
  ASSERT_TRUE(ScreenToClient(main, &pt));
  EXPECT_EQ(pt.x, 15);
  EXPECT_EQ(pt.y, 25);

  // Moving a child window sends its parent nothing and keeps the parent's size.
  ASSERT_TRUE(MoveWindow(child, 50, 60, 70, 80, TRUE));
  ASSERT_TRUE(GetWindowRect(child, &rc));
  EXPECT_EQ(rc.left, 150);
  EXPECT_EQ(rc.bottom, 190);
  ASSERT_TRUE(GetClientRect(main, &rc));
  EXPECT_EQ(rc.right, 300);

  SetHeadlessCursorPos(123, 45);
  ASSERT_TRUE(GetCursorPos(&pt));
  EXPECT_EQ(pt.x, 123);
  EXPECT_EQ(pt.y, 45);

  EXPECT_EQ(CreateChildWindow(nullptr, 0, 0, 10, 10), nullptr);
  EXPECT_TRUE(DestroyWindow(main));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(child));
  // A made-up handle is no window.
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t(0x1000))));
}

TEST(NullWindows, TheFocusedFieldTellsTheInputMethodWhereItsCaretIs)
{
  Watchdog dog(20);
  HWND hwnd = MakeWindow(0, 0, 300, 200);
  EditInputLayer field, other;
  field.SetName("account");
  other.SetName("password");
  StaticLayer frame("frame");
  BackLayer root;
  ASSERT_TRUE(root.CreateMain(300, 200, hwnd, &Pics()));
  EngineInit(hwnd, &root, &Pics(), EngineProfile::Lobby);
  ASSERT_TRUE(frame.CreateBlank(300, 200, BLIT_COMMON, 255, POINT{0, 0}, &root));
  root.SetFrameLayer(&frame);
  HFONT font = CreateFontA(14, "宋体");
  ASSERT_TRUE(field.Init(120, 18, 32, font, 0xFF000000, 0xFFFFFFFF, 0xFF0000FF, &frame, 0));
  ASSERT_TRUE(frame.AddChild(&field, 40, 60));
  ASSERT_TRUE(other.Init(120, 18, 32, font, 0xFF000000, 0xFFFFFFFF, 0xFF0000FF, &frame, 0));
  ASSERT_TRUE(frame.AddChild(&other, 40, 100));

  HWND seenHwnd = nullptr;
  RECT caret{};
  int resets = 0;
  GetHeadlessIme(&seenHwnd, &caret, &resets);
  int resetsBefore = resets;

  // The calls reach the input method from the UI thread's loop.
  auto settle = [&] {
    PostMessageA(hwnd, WM_STOP, 0, 0);
    RunMessageLoop(nullptr, {});
    GetHeadlessIme(&seenHwnd, &caret, &resets);
  };
  SetFocusLayer(&field);
  field.SetText("abc");
  settle();
  EXPECT_EQ(seenHwnd, hwnd);
  EXPECT_GT(caret.left, 40);  // after the text, inside the field
  EXPECT_LT(caret.left, 160);
  EXPECT_EQ(caret.top, 60);
  EXPECT_EQ(caret.bottom, 78);
  EXPECT_GE(resets, resetsBefore + 1);  // focusing a field drops a composition begun elsewhere
  LONG afterText = caret.left;

  field.SetText("");
  settle();
  EXPECT_LT(caret.left, afterText);  // the caret went back to the start

  // Moving the focus away drops an unfinished composition; the next field's caret is used.
  int resetsFocused = resets;
  SetFocusLayer(&other);
  settle();
  EXPECT_GE(resets, resetsFocused + 1);
  EXPECT_EQ(caret.top, 100);

  SetFocusLayer(nullptr);
  frame.RemoveChild(&field, false);
  frame.RemoveChild(&other, false);
  EngineReset();
  DestroyWindow(hwnd);
}

// A window of scale 2 has a front buffer of twice the pixels each way, and the engine draws
// into it at those pixels with every place still logical. When the window goes to a screen of
// another scale, the next tick draws the whole window at the new scale: the canvas, the pictures
// made before and the front buffer follow it, and layers keep their logical places.
TEST(FrontBuffer, TheEngineDrawsAtTheWindowsScaleAndFollowsItsChanges)
{
  setenv("GDK_SCALE", "2", 1);
  HWND hwnd = MakeWindow();
  unsetenv("GDK_SCALE");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(WindowScale(hwnd), 2);
  StaticLayer box("box"), frame("frame");
  BackLayer root;
  ASSERT_TRUE(root.CreateMain(kW, kH, hwnd, &Pics()));
  EngineInit(hwnd, &root, &Pics(), EngineProfile::Lobby);
  EXPECT_EQ(root.Canvas()->Scale(), 2);
  EXPECT_EQ(root.Canvas()->Width(), kW);
  ASSERT_TRUE(frame.CreateBlank(kW, kH, BLIT_COMMON, 255, POINT{0, 0}, &root));
  frame.FillColour(0xFF203040);
  root.SetFrameLayer(&frame);
  ASSERT_TRUE(box.CreateBlank(10, 6, BLIT_COMMON, 255, POINT{0, 0}, &frame));
  box.FillColour(0xFFFF0000);
  ASSERT_TRUE(frame.AddChild(&box, 21, 13));
  InvalidateWindow();
  root.OnTick();
  // The box covers device pixels 42 .. 61 across and 26 .. 37 down.
  struct Probe {
    int x, y;
    DWORD want;
  };
  const Probe atTwo[] = {{42, 26, 0xFF0000}, {61, 37, 0xFF0000}, {41, 30, 0x203040}, {62, 30, 0x203040},
                         {50, 25, 0x203040}, {50, 38, 0x203040}, {2 * kW - 1, 2 * kH - 1, 0x203040}};
  for (const Probe& p : atTwo)
    EXPECT_EQ(FrontPixel(hwnd, p.x, p.y), p.want) << p.x << "," << p.y;
  DWORD px;
  EXPECT_FALSE(ReadFrontBuffer(hwnd, 2 * kW, 0, &px));
  // A small change presents only its device rectangle; the rest stays.
  box.SetPos(31, 13);
  root.OnTick();
  EXPECT_EQ(FrontPixel(hwnd, 42, 26), 0x203040u);
  EXPECT_EQ(FrontPixel(hwnd, 62, 26), 0xFF0000u);
  // Hit tests stay logical.
  EXPECT_TRUE(box.TestMouseIn(POINT{31, 13}));
  EXPECT_FALSE(box.TestMouseIn(POINT{62, 26}));

  // A label's text, to see it drawn again at each new scale (not its old pixels enlarged).
  HFONT font = CreateFontA(14, "宋体");
  StaticTextLayer label;
  label.SetName("label");
  ASSERT_TRUE(label.CreateLabel(StaticTextLayer::STYLE_PLAIN, 0xFFFFFFFF, 0, font, 200, 0, &frame));
  ASSERT_TRUE(frame.AddChild(&label, 60, 60));
  ASSERT_TRUE(label.SetText("账号 player01"));
  // The 2 x 2 blocks of the label's place in the front buffer that are not one colour.
  auto finerThanALogicalPixel = [&] {
    int mixed = 0;
    for (int y = 2 * 60; y < 2 * (60 + label.GetHeight()); y += 2)
      for (int x = 2 * 60; x < 2 * (60 + label.GetWidth()); x += 2) {
        const DWORD p = FrontPixel(hwnd, x, y);
        mixed += p != FrontPixel(hwnd, x + 1, y) || p != FrontPixel(hwnd, x, y + 1) || p != FrontPixel(hwnd, x + 1, y + 1);
      }
    return mixed;
  };
  root.OnTick();
  ASSERT_GT(finerThanALogicalPixel(), 20);

  // To a screen of scale 1, and back to 2: each time the whole window at the new scale.
  for (int scale : {1, 2}) {
    SetHeadlessWindowScale(hwnd, scale);
    root.OnTick();
    EXPECT_EQ(root.Canvas()->Scale(), scale);
    EXPECT_EQ(box.Picture()->Scale(), scale);
    EXPECT_EQ(FrontPixel(hwnd, 31 * scale, 13 * scale), 0xFF0000u) << scale;
    EXPECT_EQ(FrontPixel(hwnd, 31 * scale - 1, 13 * scale), 0x203040u) << scale;
    EXPECT_EQ(FrontPixel(hwnd, kW * scale - 1, kH * scale - 1), 0x203040u) << scale;
    EXPECT_FALSE(ReadFrontBuffer(hwnd, kW * scale, 0, &px)) << scale;
  }
  EXPECT_GT(finerThanALogicalPixel(), 20) << "the label's text is its scale-1 text enlarged";

  frame.RemoveChild(&label, false);
  DeleteFont(font);
  frame.RemoveChild(&box, false);
  EngineReset();
  DestroyWindow(hwnd);
}
