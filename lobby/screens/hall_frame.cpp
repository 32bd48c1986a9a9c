#include "lobby/screens/hall_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/log.h"
#include "engine/accessible.h"
#include "engine/button_layer.h"
#include "engine/engine.h"
#include "engine/focus_order.h"
#include "engine/sprite_layer.h"
#include "engine/text_layer.h"
#include "media/pic_manager.h"
#include "platform/gbk.h"
#include "media/surface.h"

namespace lobby {

// The rows are looked up by HallButton, so they must follow that enum's order: forward comes
// before back, although back stands to its left on screen.
const HallButtonSpec kHallButtons[HALL_BUTTON_COUNT] = {
    {"最小化按钮", 14, 2000}, {"关闭窗口按钮", 4, 2002}, {"自服务按钮", 10, 10}, {"前进按钮", 6, 6},
    {"后退按钮", 2, 2},       {"金币充值按钮", 1, 1},    {"客服中心按钮", 18, 18}, {"帮助按钮", 9, 9},
};

// For a width of 1260 a slot is 200 and x0 is 290, so the bar buttons stand at 290, 490, 690, 890
// and 1090, minimise at 1184 and close at 1220. Under a width of 760 a slot is less than 100
// pixels, and buttons of that width overlap.
std::array<POINT, HALL_BUTTON_COUNT> HallButtonPositions(int width)
{
  const int slot = (width - 260) / 5;
  const int x0 = (slot - 100) / 2 + 240;
  std::array<POINT, HALL_BUTTON_COUNT> at{};
  at[BTN_MINIMISE] = {width - 76, 2};
  at[BTN_CLOSE] = {width - 40, 2};
  at[BTN_SELF_SERVICE] = {128, 85};
  at[BTN_BACK] = {x0, 0};
  at[BTN_FORWARD] = {x0 + slot, 0};
  at[BTN_RECHARGE] = {x0 + 2 * slot, 0};
  at[BTN_SERVICE] = {x0 + 3 * slot, 0};
  at[BTN_HELP] = {x0 + 4 * slot, 0};
  return at;
}

UserCardText FormatUserCard(const UserInfo& user)
{
  UserCardText card;
  char buffer[64];
  card.lines[0] = std::string(user.szNickName, strnlen(user.szNickName, sizeof user.szNickName));
  snprintf(buffer, sizeof buffer, "银行：%d", int(user.lBank));
  card.lines[1] = buffer;
  snprintf(buffer, sizeof buffer, "奖牌：%d", int(user.wMedals));
  card.lines[2] = buffer;
  if (user.wGrade < 2) {
    card.lines[3] = "普通用户";
    card.colour = kMemberColour;
  } else {
    // Grade 2 shows as VIP 0, grade 5 as VIP 3.
    snprintf(buffer, sizeof buffer, "VIP %d 级", int(user.wGrade) - 2);
    card.lines[3] = buffer;
    card.colour = kVipColour;
  }
  return card;
}

// 0x00030201 gives 1, 2, 3, and the top byte is dropped; 0 gives 2, 0, 0.
std::array<BYTE, 3> AvatarParts(DWORD avatar)
{
  if (avatar == 0)
    avatar = 2;
  // The bytes in memory order: the record is little-endian.
  return {BYTE(avatar), BYTE(avatar >> 8), BYTE(avatar >> 16)};
}

HallFrameLayer::HallFrameLayer() { m_pTypeName = "HallFrameLayer"; }

HallFrameLayer::~HallFrameLayer() { ForgetFocusChain(this); }

bool HallFrameLayer::Create(const char* name, BaseLayer* parent)
{
  if (m_bCreated)
    return true;
  st_FilePic* empty = g_Engine.pics ? g_Engine.pics->GetPic(0) : nullptr;
  if (!empty || !InitFromPicture(empty, BLIT_TRANS, POINT{0, 0}, POINT{0, 0}, 255, parent)) {
    LogPrint(0, "创建HallFrameLayer时FromFile失败！可能找不到空图片！");
    return false;
  }
  SetName(name);
  // The frame's size is its stored rectangle (the client's, from Layout), and the mouse reaches
  // its buttons through it.
  SetFlagA(IS_NULLLAYER, true);
  SetFlagB(IS_CANCLICK, true);

  // The buttons' pictures are read when the hall is first laid out: the login screen, which
  // comes first, does not show them. Their animations must be there all the same.
  for (const HallButtonSpec& spec : kHallButtons) {
    const AniPlayData* data = g_Engine.pics->GetAniPlayData(spec.animation);
    if (!data || std::any_of(data->Frames.begin(), data->Frames.end(), [](const FrameData& f) { return !f.pPic; })) {
      LogPrint(1, "获取'%s'层数据时失败！", spec.name);
      return false;
    }
  }
  SetLayerAccessibleName(this, "游戏大厅");
  m_bCreated = true;
  return true;
}

bool HallFrameLayer::BuildButtons()
{
  for (auto& button : m_pButtons)
    button = new (std::nothrow) ButtonLayer();
  if (std::any_of(m_pButtons.begin(), m_pButtons.end(), [](ButtonLayer* b) { return b == nullptr; })) {
    LogPrint(1, "错误！登录大厅创建按钮new失败！");
    for (auto& button : m_pButtons) {
      delete button;
      button = nullptr;
    }
    return false;
  }
  const HallButton initOrder[] = {BTN_MINIMISE, BTN_CLOSE, BTN_SELF_SERVICE, BTN_BACK,
                                  BTN_FORWARD,  BTN_RECHARGE, BTN_SERVICE, BTN_HELP};
  for (HallButton b : initOrder) {
    const HallButtonSpec& spec = kHallButtons[b];
    if (!m_pButtons[b]->CreateFromAnimation(spec.name, spec.animation, spec.command, this)) {
      for (auto& button : m_pButtons) {
        delete button;
        button = nullptr;
      }
      return false;
    }
  }
  for (ButtonLayer* button : m_pButtons)
    AddChild(button, 0, 0);
  return true;
}

bool HallFrameLayer::BuildTopBar(int width)
{
  PicManager* pics = g_Engine.pics;
  Surface* picture = pics ? pics->GetPicSurface(kTopBarPicture) : nullptr;
  if (!picture) {
    LogPrint(0, "无法载入登录大厅顶部背景图！");
    return false;
  }
  auto* bar = new (std::nothrow) StaticLayer("登录大厅顶部背景图");
  if (!bar) {
    LogPrint(0, "创建大厅顶部背景new失败！");
    return false;
  }
  if (!bar->CreateBlank(std::max(width, 1), picture->Height(), BLIT_TRANS, 255, POINT{1, 1}, this) ||
      !bar->Picture()) {
    LogPrint(0, "无法创建登录大厅顶部背景图！");
    delete bar;
    return false;
  }
  FillTopBar(picture, bar->Picture(), width);
  pics->ReleasePic(kTopBarPicture);
  InsertChild(bar, 1, 1, 0, false);
  m_pTopBar = bar;
  return true;
}

void HallFrameLayer::FillTopBar(const Surface* picture, Surface* s, int width)
{
  const int pw = picture->Width(), ph = picture->Height();
  if (width >= pw) {
    // The column 8 from the right is repeated, so the seven right-most columns close the bar.
    picture->BlitCommon(s, 0, 0, 0, 0, pw, ph);
    s->WidenByColumn(pw, width, pw - 8, 0, ph);
  } else {
    // The left half from the picture's left end, the rest from its right end (logo on the left,
    // the bar's closing edge on the right).
    const int left = width / 2 + 1;
    picture->BlitCommon(s, 0, 0, 0, 0, left, ph);
    const int right = width - left;
    if (right > 0)
      picture->BlitCommon(s, pw - right, 0, left, 0, right, ph);
  }
}

bool HallFrameLayer::BuildListTitle(int height)
{
  PicManager* pics = g_Engine.pics;
  Surface* picture = pics ? pics->GetPicSurface(kListTitlePicture) : nullptr;
  if (!picture) {
    LogPrint(0, "无法载入树控件标题区背景图！");
    return false;
  }
  auto* title = new (std::nothrow) StaticLayer("游戏列表标题");
  if (!title) {
    LogPrint(0, "创建游戏列表背景new失败！");
    return false;
  }
  // The layer reaches down to the bottom of the client area, 683 pixels at a height of 768, and is
  // at least 1 high even in a tiny window.
  const int areaHeight = std::max(height - kListTitleY, 1);
  if (!title->CreateBlank(picture->Width(), areaHeight, BLIT_TRANS, 255, POINT{1, kListTitleY}, this) ||
      !title->Picture()) {
    LogPrint(0, "无法创建登录大厅顶部背景图！");
    delete title;
    return false;
  }
  // A window too short for the whole picture shows its top part.
  picture->BlitCommon(title->Picture(), 0, 0, 0, 0, picture->Width(), std::min(picture->Height(), areaHeight));
  pics->ReleasePic(kListTitlePicture);
  InsertChild(title, 1, kListTitleY, 0, false);
  m_pListTitle = title;
  return true;
}

void HallFrameLayer::PlaceButtons(int width)
{
  const auto at = HallButtonPositions(width);
  for (int b = 0; b < HALL_BUTTON_COUNT; ++b) {
    ButtonLayer* button = m_pButtons[size_t(b)];
    if (!button)
      continue;
    // Invalidated before and after the move, so that both the place it leaves and the one it
    // reaches are repainted.
    button->Invalidate();
    button->SetPos(at[size_t(b)].x, at[size_t(b)].y);
    button->Invalidate();
  }
}

void HallFrameLayer::Layout(const RECT& client)
{
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (!m_pButtons[0] && !BuildButtons())
    return;
  if (!m_pTopBar && !BuildTopBar(width))
    return;
  if (!m_pListTitle && !BuildListTitle(height))
    return;
  Invalidate();
  SetSize(width, height);
  PlaceButtons(width);
  Invalidate();
  static const UserInfo kNobody{};
  DrawUserCard(m_pUserInfo ? *m_pUserInfo : kNobody);
}

void HallFrameLayer::DrawUserCard(const UserInfo& user)
{
  if (!m_pUserDetails) {
    auto* details = new (std::nothrow) StaticLayer("用户详细资料");
    if (!details || !details->CreateBlank(kCardWidth, kCardHeight, BLIT_MASK, 255, POINT{kCardX, kCardY}, this, true)) {
      LogPrint(0, "创建用户详细资料层失败！");
      delete details;
      return;
    }
    AddChild(details, kCardX, kCardY);
    m_pUserDetails = details;
  }
  if (!m_pAvatar) {
    auto* avatar = new (std::nothrow) SpiriteLayer();
    if (!avatar) {
      LogPrint(1, "创建avatar子层时new失败！");
      return;
    }
    if (!avatar->CreateNullSpirite("头像", kAvatarWidth, kAvatarHeight, 0, POINT{kCardX, kCardY}, this)) {
      LogPrint(1, "创建精灵CreateNullSpirite失败！");
      delete avatar;
      return;
    }
    AddChild(avatar, kCardX, kCardY);
    m_pAvatar = avatar;
  }

  if (Surface* s = m_pUserDetails->Picture()) {
    s->Clear();
    const UserCardText card = FormatUserCard(user);
    const TextCanvas canvas = CanvasOf(s);
    for (size_t i = 0; i < card.lines.size(); ++i)
      // Hard edges: blended ones would take on the colour key's magenta.
      DrawTextToPixels(canvas, m_hCardFont, kCardTextX, int(i) * kCardLineStep, card.lines[i].c_str(),
                       int(card.lines[i].size()), card.colour, TRANSPARENT, 0, false);
    SetLayerAccessibleLines(m_pUserDetails, std::vector<std::string>(card.lines.begin(), card.lines.end()), kCardTextX,
                            0, kCardLineStep);
    m_pUserDetails->Invalidate();
  }

  const auto parts = AvatarParts(user.dwAvatar);
  m_pAvatar->SetSpriteData(intptr_t(user.dwAvatar), 3, parts.data(), 0, 0);
  m_pAvatar->Invalidate();
}

}  // namespace lobby

namespace lobby {

void HallFrameLayer::RedrawAtScale()
{
  // The backgrounds, the card and the notice were drawn at the old scale and came over pixel by
  // pixel: the bar and the list title again from their pictures (now at the new scale).
  PicManager* pics = g_Engine.pics;
  if (m_pTopBar && m_pTopBar->Picture() && pics) {
    if (Surface* picture = pics->GetPicSurface(kTopBarPicture)) {
      FillTopBar(picture, m_pTopBar->Picture(), m_pTopBar->Picture()->Width());
      pics->ReleasePic(kTopBarPicture);
      m_pTopBar->Invalidate();
    }
  }
  if (m_pListTitle && m_pListTitle->Picture() && pics) {
    if (Surface* picture = pics->GetPicSurface(kListTitlePicture)) {
      picture->BlitCommon(m_pListTitle->Picture(), 0, 0, 0, 0, picture->Width(),
                          std::min(picture->Height(), m_pListTitle->Picture()->Height()));
      pics->ReleasePic(kListTitlePicture);
      m_pListTitle->Invalidate();
    }
  }
  if (m_pUserDetails) {
    static const UserInfo kNobody{};
    DrawUserCard(m_pUserInfo ? *m_pUserInfo : kNobody);
  }
  if (m_pStartNotice)
    SetStartNotice(m_startNotice);
  StaticLayer::RedrawAtScale();
}

void HallFrameLayer::SetStartNotice(const std::string& text)
{
  m_startNotice = text;
  if (!m_pStartNotice && !text.empty()) {
    auto* notice = new (std::nothrow) StaticLayer("启动游戏提示");
    if (!notice || !notice->CreateBlank(kCardWidth, kStartNoticeHeight, BLIT_MASK, 255,
                                        POINT{kCardX, kStartNoticeY}, this, true)) {
      LogPrint(0, "创建启动游戏提示层失败！");
      delete notice;
      return;
    }
    AddChild(notice, kCardX, kStartNoticeY);
    m_pStartNotice = notice;
  }
  if (!m_pStartNotice)
    return;
  if (Surface* s = m_pStartNotice->Picture()) {
    // Opaque, so it reads over whatever the card shows there; broken into lines that fit.
    s->FillAll(kStartNoticeBackground);
    const TextCanvas canvas = CanvasOf(s);
    constexpr int kMargin = 6;
    size_t begin = 0;
    for (int line = 0; line < 2 && begin < text.size(); ++line) {
      size_t end = begin, fits = begin;
      while (end < text.size()) {
        end += IsGbkLead(BYTE(text[end])) && end + 1 < text.size() ? 2 : 1;
        SIZE size{};
        if (GetTextExtentPoint32A(m_hCardFont, text.c_str() + begin, int(end - begin), &size) &&
            size.cx > s->Width() - 2 * kMargin && fits > begin)
          break;
        fits = end;
      }
      DrawTextToPixels(canvas, m_hCardFont, kMargin, 2 + line * kCardLineStep, text.c_str() + begin, int(fits - begin),
                       kStartNoticeColour, TRANSPARENT, 0, false);
      begin = fits;
    }
  }
  m_pStartNotice->SetVisible(!text.empty());
  m_pStartNotice->Invalidate();
}

}  // namespace lobby
