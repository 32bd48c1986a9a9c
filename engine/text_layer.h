// A multi-line text label: lines laid out and rendered into a picture of its own (optionally
// with a one-pixel shadow), the rendered text turned into per-pixel alpha so it blends over
// whatever lies below.
#pragma once
#include <string>
#include <vector>

#include "engine/base_layer.h"
#include "platform/text.h"

class Surface;

// The text drawing target of a Surface.
TextCanvas CanvasOf(Surface* surface);

class StaticTextLayer : public BaseLayer {
public:
  enum : int { STYLE_PLAIN = 0, STYLE_SHADOW = 1 };

  StaticTextLayer();

  bool CreateByCommand(const StrStrMap& map, BaseLayer* parent, int group, bool print) override;
  bool DoCommand(const StrStrMap& map, bool print) override;
  bool GetLayerInfo(StrStrMap& map) override;

  // Stores the settings and shows "Static"; the caller adds the label to the parent.
  bool CreateLabel(int style, DWORD textColor, DWORD shadowColor, HFONT font, int wrapWidth, int lineSpacing,
                   BaseLayer* parent);
  bool SetText(const char* text);
  void RedrawAtScale() override;
  const std::string& GetText() const { return m_strText; }
  const std::vector<std::string>& Lines() const { return m_Lines; }

  void SetStyle(int style) { m_nStyle = style; }
  void SetColors(DWORD text, DWORD shadow) { m_dwTextColor = text, m_dwShadowColor = shadow; }
  void SetFont(HFONT font) { m_hFont = font; }
  void SetWrapWidth(int bytes) { m_nWrapWidth = bytes; }
  void SetLineSpacing(int pixels) { m_nLineSpacing = pixels < 0 ? 0 : pixels; }

private:
  int m_nStyle = STYLE_PLAIN;
  DWORD m_dwTextColor = 0xFFFFFFFF;
  DWORD m_dwShadowColor = 0xFF000000;
  std::string m_strText;
  std::vector<std::string> m_Lines;
  std::vector<SIZE> m_LineSizes;
  int m_nWrapWidth = 0;
  int m_nLineSpacing = 0;
  HFONT m_hFont = nullptr;  // not owned; none is the default font
};
