// GIF through giflib. Every frame is composed on a canvas as a viewer shows it: the canvas
// starts transparent, each frame draws its non-transparent pixels over it, and the frame's
// disposal method decides what the next frame starts from (2: its rectangle cleared to
// transparent; 3: the canvas as it was before the frame).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#include "platform/codec/codec_internal.h"

namespace {

// Decodes a GIF held in memory into full-size pictures. DecodeGif opens giflib on a GifSource,
// whose position ReadBytes advances, and Decode walks the records: a graphics control extension
// fills gcb, which the next image uses and then resets. An image goes through ReadIndices,
// DisposePrevious, a save of the canvas if its disposal needs one, DrawFrame, and a copy of the
// canvas into out. The Composer carries the canvas and the last frame's rectangle from one image
// to the next. After a failure out may still hold earlier frames; DecodeImage empties it.
struct GifSource {
  const BYTE* data;
  size_t size;
  size_t pos;
};

// giflib takes a count below n as a read error, so data that ends early needs no other signal.
// With size 10 and pos 8, a request for 5 bytes copies 2 and returns 2. pos stays at or below
// size, so the subtraction cannot wrap.
int ReadBytes(GifFileType* gif, GifByteType* out, int n)
{
  auto* src = static_cast<GifSource*>(gif->UserData);
  const size_t take = std::min(size_t(n < 0 ? 0 : n), src->size - src->pos);
  std::memcpy(out, src->data + src->pos, take);
  src->pos += take;
  return int(take);
}

std::string GifError(const char* what, int code)
{
  // GifErrorString gives null for a code it does not know; the message then ends after what.
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + what + (text ? std::string(": ") + text : std::string());
}

struct Composer {
  int width = 0, height = 0;
  std::vector<DWORD> canvas;
  std::vector<DWORD> saved;  // for disposal 3
  // The previous frame's rectangle and disposal, applied before the next frame draws.
  int prevDisposal = DISPOSAL_UNSPECIFIED;
  int prevLeft = 0, prevTop = 0, prevWidth = 0, prevHeight = 0;
};

// Reads the index rows of one image, de-interlacing.
bool ReadIndices(GifFileType* gif, std::vector<GifPixelType>& indices, int w, int h, bool interlaced)
{
  if (w == 0 || h == 0) {
    // No pixels, but the image's data blocks must still be read past.
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) != GIF_OK)
      return false;
    // giflib sets block to null at the terminator that ends the image data.
    while (block)
      if (DGifGetCodeNext(gif, &block) != GIF_OK)
        return false;
    return true;
  }
  if (!interlaced) {
    for (int y = 0; y < h; ++y)
      if (DGifGetLine(gif, indices.data() + size_t(y) * size_t(w), w) != GIF_OK)
        return false;
    return true;
  }
  static const int kStart[4] = {0, 4, 2, 1};
  static const int kStep[4] = {8, 8, 4, 2};
  // Rows arrive in four passes and go straight to their final place. With h = 10 the passes bring
  // rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < h; y += kStep[pass])
      if (DGifGetLine(gif, indices.data() + size_t(y) * size_t(w), w) != GIF_OK)
        return false;
  return true;
}

// Runs just before the next frame draws, so the copy already stored in out still shows the
// previous frame. Other disposal values leave the canvas as it is.
void DisposePrevious(Composer& c)
{
  if (c.prevDisposal == DISPOSE_BACKGROUND) {
    // The rectangle is clipped to the canvas: with width 100, prevLeft 90 and prevWidth 20,
    // columns 90 to 99 are cleared.
    const int x0 = std::max(c.prevLeft, 0), y0 = std::max(c.prevTop, 0);
    const int x1 = std::min(c.prevLeft + c.prevWidth, c.width), y1 = std::min(c.prevTop + c.prevHeight, c.height);
    for (int y = y0; y < y1 && x0 < x1; ++y)
      std::fill(c.canvas.begin() + size_t(y) * c.width + x0, c.canvas.begin() + size_t(y) * c.width + x1, 0u);
  } else if (c.prevDisposal == DISPOSE_PREVIOUS && !c.saved.empty()) {
    c.canvas = c.saved;
  }
}

// idx must hold desc.Width * desc.Height entries for the unclipped frame. Without a transparent
// colour, transparent is NO_TRANSPARENT_COLOR (-1), which no byte index equals.
void DrawFrame(Composer& c, const GifImageDesc& desc, const ColorMapObject* map, const std::vector<GifPixelType>& idx,
               int transparent)
{
  const int x0 = std::max(desc.Left, 0), y0 = std::max(desc.Top, 0);
  const int x1 = std::min(desc.Left + desc.Width, c.width), y1 = std::min(desc.Top + desc.Height, c.height);
  for (int y = y0; y < y1; ++y) {
    // Index rows are desc.Width apart while canvas rows are c.width apart. For a frame at Left 5,
    // Top 2 with Width 10, canvas row 4 reads from index (4 - 2) * 10 + 0 = 20.
    const GifPixelType* src = idx.data() + size_t(y - desc.Top) * size_t(desc.Width) + (x0 - desc.Left);
    DWORD* dst = c.canvas.data() + size_t(y) * size_t(c.width);
    for (int x = x0; x < x1; ++x, ++src) {
      if (*src == transparent)
        continue;
      // An index past the colour table shows black.
      if (*src >= map->ColorCount) {
        dst[x] = 0xFF000000u;
        continue;
      }
      const GifColorType& col = map->Colors[*src];
      dst[x] = 0xFF000000u | (DWORD(col.Red) << 16) | (DWORD(col.Green) << 8) | DWORD(col.Blue);
    }
  }
}

// Reads the whole stream; false with error set.
bool Decode(GifFileType* gif, DecodedImage& out, ImageFrames which, std::string& error)
{
  Composer c;
  c.width = gif->SWidth;
  c.height = gif->SHeight;
  // The size comes from the file's header, so it is checked before the canvas is allocated from
  // it.
  if (!ImageSizeAllowed(size_t(c.width), size_t(c.height))) {
    error = "GIF: picture too large";
    return false;
  }
  size_t pixelsKept = 0;
  try {
    c.canvas.assign(size_t(c.width) * size_t(c.height), 0);
    out.width = c.width;
    out.height = c.height;
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::vector<GifPixelType> indices;
    for (;;) {
      GifRecordType type;
      if (DGifGetRecordType(gif, &type) != GIF_OK) {
        error = GifError("file ends early or is damaged", gif->Error);
        return false;
      }
      if (type == TERMINATE_RECORD_TYPE)
        break;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
          error = GifError("damaged extension", gif->Error);
          return false;
        }
        // block[0] is the length byte and the data follow it; the control fields take four bytes,
        // so a shorter block is passed over.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
          DGifExtensionToGCB(block[0], block + 1, &gcb);
        // The remaining sub-blocks must be read past, or the next record type would be read from
        // inside this extension.
        while (block) {
          if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
            error = GifError("damaged extension", gif->Error);
            return false;
          }
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE)
        continue;
      if (DGifGetImageDesc(gif) != GIF_OK) {
        error = GifError("damaged image descriptor", gif->Error);
        return false;
      }
      const GifImageDesc desc = gif->Image;
      // A frame's own colour table takes precedence over the one shared by the file.
      const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
      if (!map) {
        error = "GIF: frame without a colour table";
        return false;
      }
      // A frame's size is independent of the canvas size, so it needs its own check before indices
      // is sized from it.
      if (desc.Width < 0 || desc.Height < 0 || !ImageSizeAllowed(size_t(desc.Width), size_t(desc.Height))) {
        error = "GIF: frame too large";
        return false;
      }
      indices.assign(size_t(desc.Width) * size_t(desc.Height), 0);
      if (!ReadIndices(gif, indices, desc.Width, desc.Height, desc.Interlace)) {
        error = GifError("file ends early or is damaged", gif->Error);
        return false;
      }
      // Each stored frame costs a whole canvas however small its rectangle: 100 frames on a 200 x
      // 100 canvas count as 2,000,000 pixels. The decode limit applies to this sum.
      pixelsKept += c.canvas.size();
      if (!ImageSizeAllowed(pixelsKept, 1)) {
        error = "GIF: too many frames";
        return false;
      }
      DisposePrevious(c);
      // The copy must be taken after the previous frame's disposal and before this frame draws,
      // since that is the state to return to.
      if (gcb.DisposalMode == DISPOSE_PREVIOUS)
        c.saved = c.canvas;
      DrawFrame(c, desc, map, indices, gcb.TransparentColor);
      DecodedFrame frame;
      frame.pixels = c.canvas;
      // The delay is in hundredths of a second, as the GIF format stores it.
      frame.delay = UINT(gcb.DelayTime < 0 ? 0 : gcb.DelayTime);
      out.frames.push_back(std::move(frame));
      c.prevDisposal = gcb.DisposalMode;
      c.prevLeft = desc.Left;
      c.prevTop = desc.Top;
      c.prevWidth = desc.Width;
      c.prevHeight = desc.Height;
      // A control extension applies to one image; without this reset its delay, disposal and
      // transparent index would carry over to a frame that has none.
      gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
      // The rest of the stream stays unread, so damage after the first image does not fail this
      // request.
      if (which == ImageFrames::First)
        break;
    }
  } catch (const std::bad_alloc&) {
    error = "GIF: out of memory";
    return false;
  }
  if (out.frames.empty()) {
    error = "GIF: no frames";
    return false;
  }
  return true;
}

}  // namespace

bool DecodeGif(const BYTE* data, size_t size, DecodedImage& out, ImageFrames which, std::string& error)
{
  GifSource src{data, size, 0};
  int code = 0;
  GifFileType* gif = DGifOpen(&src, ReadBytes, &code);
  if (!gif) {
    error = GifError("cannot open", code);
    return false;
  }
  // Decode turns std::bad_alloc into a false result, so the giflib handle is closed on that path
  // too.
  const bool ok = Decode(gif, out, which, error);
  DGifCloseFile(gif, &code);
  return ok;
}
