/*
 * Gives a layer a blank or single-colour picture and turns a left click into a notification to the
 * parent.
 */
#include "engine/static_layer.h"

#include "media/surface.h"

StaticLayer::StaticLayer() { m_pTypeName = "StaticLayer"; }

StaticLayer::StaticLayer(const char* name) : StaticLayer() { SetName(name); }

int StaticLayer::OnLeftClick(POINT)
{
  // A negative command means no notification; the click still returns 1.
  if (m_nClickCommand >= 0 && m_pParent)
    m_pParent->OnChildNotify(this, m_nClickCommand, 0);
  return 1;
}

void StaticLayer::FillColour(DWORD colour)
{
  if (Surface* s = CurSurface())
    s->FillAll((colour & 0xFFFFFF) | 0xFF000000);
}

bool StaticLayer::CreateBlank(int w, int h, int drawMode, int alpha, POINT pos, BaseLayer* parent, bool windowBacked)
{
  m_pParent = parent;
  return CreateStaticPicture(w, h, drawMode, alpha, pos, POINT{0, 0}, windowBacked);
}
