// The hall: the top bar with its buttons, the game-list title and the user card.
#pragma once
#include <array>
#include <string>

#include "engine/static_layer.h"
#include "lobby/protocol/protocol.h"
#include "platform/text.h"

class ButtonLayer;
class SpiriteLayer;

namespace lobby {

// The hall's buttons in member order, with their layer names, animations and commands.
enum HallButton { BTN_MINIMISE, BTN_CLOSE, BTN_SELF_SERVICE, BTN_FORWARD, BTN_BACK, BTN_RECHARGE, BTN_SERVICE,
                  BTN_HELP, HALL_BUTTON_COUNT };
struct HallButtonSpec {
  const char* name;
  WORD animation;
  int command;
};
extern const HallButtonSpec kHallButtons[HALL_BUTTON_COUNT];

// Where Layout puts each button (member order) for a client width: the caption buttons at the
// right, the self-service button on the card, the five top-bar buttons each centred in one
// fifth of width - 260 on the assumption that it is 100 pixels wide (narrow clients overlap
// them, below 260 they walk left).
std::array<POINT, HALL_BUTTON_COUNT> HallButtonPositions(int width);

// The user card's four lines (GBK) and their colour.
struct UserCardText {
  std::array<std::string, 4> lines;
  COLORREF colour = 0;
};
constexpr COLORREF kMemberColour = 0x404040;  // dark grey
constexpr COLORREF kVipColour = 0x2F03BD;     // red 0xBD, green 0x03, blue 0x2F
UserCardText FormatUserCard(const UserInfo& user);
// The avatar's sprite parts: the first three bytes of the avatar number, 0 taken as 2.
std::array<BYTE, 3> AvatarParts(DWORD avatar);

constexpr int kCardX = 4, kCardY = 118, kCardWidth = 220, kCardHeight = 158;
constexpr int kCardTextX = 76, kCardLineStep = 16;
constexpr int kAvatarWidth = 71, kAvatarHeight = 96;
constexpr WORD kTopBarPicture = 278, kListTitlePicture = 279;
constexpr int kListTitleY = 85;
// The start notice: below the avatar, over the card's hint line, in up to two lines.
constexpr int kStartNoticeY = kCardY + kAvatarHeight, kStartNoticeHeight = 2 * kCardLineStep + 4;
constexpr COLORREF kStartNoticeColour = 0x0000C0;   // dark red
constexpr DWORD kStartNoticeBackground = 0xE6F3F0;  // the card's pale green (0xRRGGBB)

class HallFrameLayer : public StaticLayer {
public:
  HallFrameLayer();
  ~HallFrameLayer() override;

  // Builds the frame under parent (its pictures are read by the first Layout); a second call
  // succeeds at once.
  bool Create(const char* name, BaseLayer* parent);
  // Backgrounds (first time), the frame's size, the buttons and the user card, for the client
  // rectangle.
  void Layout(const RECT& client);
  // Draws the card (the details layer and the avatar are made the first time).
  void DrawUserCard(const UserInfo& user);

  // The line under the card that says a game is being started (empty: hidden).
  void SetStartNotice(const std::string& text);
  const std::string& StartNotice() const { return m_startNotice; }
  // At a new scale the card and the notice are drawn again at the device size.
  void RedrawAtScale() override;

  // What the card is drawn with: the 14-pixel font and the account's record (none: an empty
  // record).
  void SetCardSource(HFONT font, const UserInfo* user)
  {
    m_hCardFont = font;
    m_pUserInfo = user;
  }

  ButtonLayer* Button(HallButton which) const { return m_pButtons[which]; }
  StaticLayer* TopBar() const { return m_pTopBar; }
  StaticLayer* ListTitle() const { return m_pListTitle; }
  StaticLayer* UserDetails() const { return m_pUserDetails; }
  SpiriteLayer* Avatar() const { return m_pAvatar; }
  StaticLayer* StartNoticeLayer() const { return m_pStartNotice; }

private:
  bool BuildButtons();
  bool BuildTopBar(int width);
  // The bar's pixels from its picture, for a bar width wide.
  static void FillTopBar(const Surface* picture, Surface* bar, int width);
  bool BuildListTitle(int height);
  void PlaceButtons(int width);

  // Members in order: the eight buttons, the top bar, the list title, the card and the avatar.
  std::array<ButtonLayer*, HALL_BUTTON_COUNT> m_pButtons{};
  StaticLayer* m_pTopBar = nullptr;
  StaticLayer* m_pListTitle = nullptr;
  StaticLayer* m_pUserDetails = nullptr;
  SpiriteLayer* m_pAvatar = nullptr;
  StaticLayer* m_pStartNotice = nullptr;
  std::string m_startNotice;
  bool m_bCreated = false;
  HFONT m_hCardFont = nullptr;
  const UserInfo* m_pUserInfo = nullptr;
};

}  // namespace lobby
