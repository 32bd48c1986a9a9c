// Painters shared by the art files: the three button styles, the logo leaf and the backdrop,
// so that every screen of the skin has the same look.
#pragma once
#include <string>

#include "tools/skin/canvas.h"
#include "tools/skin/skin.h"

namespace skin {

enum ButtonState { kNormal = 0, kHover = 1, kPressed = 2 };

// Sounds of the skin.
constexpr const char* kClickSound = "LoginScript\\Snd\\Click.wav";  // ordinary buttons
constexpr const char* kTapSound = "LoginScript\\Snd\\Tap.wav";      // title and tool-bar buttons

// A rounded jade button with a white caption (the ordinary button of the skin).
cairo_surface_t* JadeButton(int w, int h, const std::string& caption, ButtonState st, double px = 14);
// A rounded gold button with a dark caption (login, submit: the main action of a screen).
cairo_surface_t* GoldButton(int w, int h, const std::string& caption, ButtonState st, double px = 18);

// Caption-bar buttons: a glyph on a face that is nearly clear until hovered.
enum Glyph { kGlyphMinimise, kGlyphClose };
// light: drawn over a dark title strip (white glyph) or over a light one (dark glyph).
cairo_surface_t* CaptionButton(int w, int h, Glyph g, ButtonState st, bool light);

// The maple leaf of the logo, centred at (cx, cy), `size` tall.
void DrawLeaf(cairo_t* cr, double cx, double cy, double size, Rgba fill, double angle = -0.18);
// The night-teal backdrop with soft light spots, over the whole w x h.
void DrawBackdrop(cairo_t* cr, int w, int h, unsigned seed);
// A light panel with a soft shadow.
void DrawPanel(cairo_t* cr, double x, double y, double w, double h, double r, double alpha = 0.95);
// The logo: leaf and the platform's name, left edge x, vertical centre y.
void DrawLogo(cairo_t* cr, double x, double y, double scale, const std::string& title, const std::string& subtitle);

}  // namespace skin
