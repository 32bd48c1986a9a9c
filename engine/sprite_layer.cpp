/*
 * Builds a character from part layers and passes their clicks on. SetSpriteData replaces the part
 * layers, each of which asks the picture manager for its frames. A click on a part goes to the
 * owning sprite with the part's index; the sprite stores that index and notifies its own parent.
 */
#include "engine/sprite_layer.h"

#include "base/log.h"
#include "media/pic_manager.h"

SpiriteLayer::SpiriteLayer()
{
  m_pTypeName = "SpiriteLayer";
  SetFlagA(IS_NULLLAYER, true);
}

bool SpiriteLayer::TestMouseIn(POINT pt)
{
  if (!PointInRect(m_rect, pt.x, pt.y))
    return false;
  // The rectangle is only a quick first test; a visible part must also pass its pixel test, so
  // gaps between parts are not hit.
  for (size_t i = m_Children.size(); i-- > 0;)
    if (m_Children[i]->IsVisible() && m_Children[i]->TestPixel(pt))
      return true;
  return false;
}

void SpiriteLayer::OnPartLeftClick(int part)
{
  // Stored before the notification, so the parent can read it through ClickedPart while handling
  // it.
  m_nClickedPart = part;
  if (m_pParent)
    m_pParent->OnChildNotify(this, NOTIFY_PART_LEFT, m_nData);
}

void SpiriteLayer::OnPartRightClick(int part)
{
  m_nClickedPart = part;
  if (m_pParent)
    m_pParent->OnChildNotify(this, NOTIFY_PART_RIGHT, m_nData);
}

bool SpiriteLayer::CreateNullSpirite(const char* name, int width, int height, WORD aniId, POINT pos, BaseLayer* parent)
{
  return InitFromAnimation(name, aniId, pos, width, height, parent);
}

bool SpiriteLayer::SetSpriteData(intptr_t data, int n, const BYTE* parts, WORD action, WORD direction)
{
  m_Parts.clear();
  // A null parts pointer leaves the list empty, whatever n is; no part layers are then built and
  // the result is true.
  for (int i = 0; i < n && parts; ++i)
    m_Parts.push_back(parts[i]);
  m_nData = data;
  m_wDirection = direction;
  m_wAction = action;
  auto part = [&](int i) { return i < int(m_Parts.size()) ? int(m_Parts[size_t(i)]) : 0; };
  LogPrint(0, "设置%s数据，%d %d %d %d,action = %d,dir = %d.", m_szName, part(0), part(1), part(2), part(3), int(action),
           int(direction));
  // The old part layers are not used again.
  RemoveAllChildren(true);
  for (size_t k = 0; k < m_Parts.size(); ++k) {
    auto* layer = new SpiritePartLayer();
    // A part that fails is dropped and the build stops; the parts built before it stay in
    // m_Children.
    if (!layer->Init(int(k), m_Parts[k], direction, action, POINT{0, 0}, this)) {
      delete layer;
      return false;
    }
    // Init has already set the parent, so the layer goes straight into the list.
    m_Children.push_back(layer);
    layer->Invalidate();
  }
  return true;
}

SpiritePartLayer::SpiritePartLayer() { m_pTypeName = "SpiritePartLayer"; }

SpiritePartLayer::~SpiritePartLayer() { m_PlayData.Clear(false, g_Engine.pics); }

bool SpiritePartLayer::Init(int index, WORD partId, WORD direction, WORD action, POINT pos, SpiriteLayer* owner)
{
  m_nIndex = index;
  m_pOwner = owner;
  m_wPartId = partId;
  m_pParent = owner;
  m_PlayData.Reset();
  SetPos(pos.x, pos.y);
  if (!g_Engine.pics)
    return false;
  SetName(g_Engine.pics->GetSpritePartName(partId));
  bool ok = g_Engine.pics->FillPartFrames(m_PlayData, partId, direction, action, false);
  m_rect = ComputeRect();
  return ok;
}

bool SpiritePartLayer::TestMouseIn(POINT pt) { return TestPixel(pt); }

int SpiritePartLayer::OnLeftClick(POINT)
{
  if (m_pOwner)
    m_pOwner->OnPartLeftClick(m_nIndex);
  return 1;
}

int SpiritePartLayer::OnRightClick(POINT)
{
  if (m_pOwner)
    m_pOwner->OnPartRightClick(m_nIndex);
  return 1;
}
