// The single-line text field: GBK text with a byte limit, caret and selection, horizontal
// scrolling, a blinking caret while focused, password and filter styles, keyboard shortcuts and
// the shared edit menu with cut, copy and paste through the clipboard.
#pragma once
#include <string>
#include <vector>

#include "engine/static_layer.h"
#include "platform/text.h"

class MenuLayer;

class EditInputLayer : public StaticLayer {
public:
  enum : int { STYLE_DIGITS = 1, STYLE_PASSWORD = 2, STYLE_SINGLEBYTE = 4 };
  static constexpr int kMaxByteLimit = 1024;

  EditInputLayer();

  bool CreateByCommand(const StrStrMap& map, BaseLayer* parent, int group, bool print) override;
  bool DoCommand(const StrStrMap& map, bool print) override;
  bool GetLayerInfo(StrStrMap& map) override;
  void OnSpecialFrameTime() override;
  int SpecialMouseMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnRightClick(POINT pt) override;
  int OnDrag(POINT pt, int button) override;
  bool OnSetFocus() override;
  bool OnKillFocus() override;
  int OnKey(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnMenuMessage(BaseLayer* menu, int code, intptr_t param) override;
  void RedrawAtScale() override;

  // The caller adds the field to its parent afterwards.
  bool Init(int width, int height, int byteLimit, HFONT font, DWORD textColor, DWORD selTextColor, DWORD selBackColor,
            BaseLayer* parent, int style);
  void SetByteLimit(int n);
  int GetStyle() const { return m_nStyle; }
  void SetStyle(int style)
  {
    m_nStyle = style;
    Render();
  }
  void SetText(const char* text);
  const char* GetText() const { return m_Text.data(); }
  int GetLength() const { return m_wLength; }

  void InsertText(const char* text);
  void DeleteSelection(bool render);
  void DeleteBackward();
  void DeleteForward();
  void SelectAll();
  void Cut();
  void Copy();
  void Paste();

  int Caret() const { return m_nCaret; }
  int Anchor() const { return m_nAnchor; }
  int Scroll() const { return m_nScroll; }
  StaticLayer* CaretLayer() const { return m_pCaret; }
  // The text as drawn: stars in password mode.
  std::string DisplayText() const;
  void Render();

  // The edit menu all fields share (made by the first field initialised).
  static MenuLayer* EditMenu();

private:
  int IndexAtX(int x) const;
  void MoveLeft(bool extend);
  void MoveRight(bool extend);
  // Takes one WM_CHAR byte; true with the character in ch once its last byte arrived.
  bool AssembleChar(unsigned char byte, std::string& ch);

  StaticLayer* m_pCaret = nullptr;  // a child
  std::vector<char> m_Text;         // byte limit + 1 bytes
  std::vector<char> m_Password;     // the real text while stars are drawn
  int m_nByteLimit = 0;
  HFONT m_hFont = nullptr;
  int m_nCaret = 0;
  int m_nAnchor = 0;
  int m_nScroll = 0;
  DWORD m_dwTextColor = 0, m_dwSelTextColor = 0, m_dwSelBackColor = 0;
  WORD m_wLength = 0;
  // The first bytes of a character typed as several WM_CHAR messages: a lead byte, or up to
  // three bytes of a GB18030 four-byte character.
  char m_Pending[4] = {};
  int m_nPending = 0;
  int m_nStyle = 0;
};

// The clipboard as the text field uses it: the text put as plain text; the text taken cut to
// at most 1023 bytes on a character boundary, or false when there is none.
bool CopyToClipboard(HWND window, const char* text);
bool GetClipboardText(HWND window, std::string& text);
