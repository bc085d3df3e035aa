// The drawing calls of a page as the job file gives them, already in device terms: points as
// POINTFIX (28.4) or POINTL, rectangles as RECTL (right and bottom exclusive), colours as the
// device's colour indices (0x00BBGGRR under the PAL_RGB device palette), paths as the records
// PATHOBJ_bEnum hands out. Whoever builds the engine objects for a call copies these values;
// nothing here needs further interpretation. Every field holds its default when the job file
// leaves the key out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ddi/builders.h"
#include "ddi/objects.h"
#include "shared.h"
#include "win32/types.h"

namespace vq::host {

using vq::PathRecord;

inline constexpr MIX kMixCopyPen = 0x0D0D;      // R2_COPYPEN in both halves
inline constexpr ROP4 kRopSourceCopy = 0xCCCC;  // SRCCOPY in both halves

// A PATHOBJ's records in enumeration order (the engine's PathRecord: PD_* flags and points).
// The first record of a figure carries PD_BEGINSUBPATH and starts with the figure's first
// point; a later record of the same figure continues from the previous record's last point,
// which it does not repeat (a Bézier record then holds 3n points, a first one 3n + 1). The last
// record of a figure carries PD_ENDSUBPATH, and PD_CLOSEFIGURE when the figure is closed.
struct PathSpec {
  std::vector<PathRecord> records;
};

// The clip object of a call. A region's rectangles and a path are shared by the calls drawn
// inside one clip, however many they are.
struct ClipSpec {
  enum class Kind {
    None,     // null: the call gets no CLIPOBJ at all
    Trivial,  // absent: DC_TRIVIAL with rclBounds the whole surface (known to the player only)
    Rect,     // DC_RECT: `rect`
    Region,   // the union of `rects` (at least one, each well ordered), as the engine bands it
    Path,     // the region inside `path` under `fillMode`
  };
  Kind kind = Kind::Trivial;
  RECTL rect{};
  SharedVector<RECTL> rects;
  Shared<PathSpec> path;
  FLONG fillMode = FP_ALTERNATEMODE;  // FP_ALTERNATEMODE or FP_WINDINGMODE
};

// A bitmap surface's pixels and palette. `bits` is the buffer a STYPE_BITMAP SURFOBJ owns, in
// memory order: `stride` bytes per row (each row padded to four bytes), the top row first, or
// the bottom row first when `bottomUp` (then pvScan0 = bits + scan0Offset() and lDelta is
// negative). Pixels are in the bitmap format's own order: 24bpp B, G, R; 32bpp B, G, R, A with
// the colour premultiplied by A; 16bpp 5-5-5 little-endian; 1bpp and 4bpp with the leftmost
// pixel in the high bits. The calls drawing one image share its bits.
struct ImageSpec {
  LONG width = 0;
  LONG height = 0;
  ULONG format = BMF_24BPP;  // BMF_1BPP ... BMF_32BPP
  bool bottomUp = false;
  LONG stride = 0;
  SharedVector<std::uint8_t> bits;
  // 1, 4 and 8bpp: the colours of the indices as 0x00BBGGRR (at most 2^bpp entries, every
  // index used is below the count); empty for the direct formats.
  std::vector<ULONG> palette;

  LONG lDelta() const { return bottomUp ? -stride : stride; }
  size_t scan0Offset() const {
    return bottomUp && height > 0 ? static_cast<size_t>(height - 1) * static_cast<size_t>(stride)
                                  : 0;
  }
};

// A brush. Hatch and pattern brushes become a BRUSHOBJ with iSolidColor 0xFFFFFFFF that the
// driver realizes on demand.
struct BrushSpec {
  enum class Kind { None, Solid, Hatch, Pattern };
  Kind kind = Kind::None;
  ULONG colour = 0;             // Solid: iSolidColor; Hatch: the hatch lines' colour
  ULONG background = 0xFFFFFF;  // Hatch: the colour between the lines
  ULONG hatch = HS_HORIZONTAL;  // Hatch: HS_*
  ImageSpec pattern;            // Pattern
};

// LINEATTRS without its pointer: `style` is what pstyle points at (cstyle entries).
struct LineSpec {
  FLONG fl = 0;  // LA_GEOMETRIC, LA_ALTERNATE, LA_STARTGAP, LA_STYLED (set when style is given)
  ULONG iJoin = JOIN_ROUND;
  ULONG iEndCap = ENDCAP_ROUND;
  FLOAT_LONG elWidth{.l = 1};  // cosmetic: .l pixels; geometric: .e (1.0 by default)
  FLOAT eMiterLimit = 10.0f;
  std::vector<FLOAT_LONG> style;  // cosmetic: .l style units; geometric: .e pixels
  FLOAT_LONG elStyleState{.l = 0};
};

// A world transform (the XFORMOBJ's matrix): device = (x * m11 + y * m21 + dx,
// x * m12 + y * m22 + dy).
struct TransformSpec {
  FLOAT eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

// Which XLATEOBJ a bitmap call gets.
enum class TranslateKind {
  Auto,      // from the source's palette to the device's (24/32bpp to PAL_RGB swaps red and blue)
  Identity,  // an identity translation object
  None,      // no translation object
};

struct FontSpec {
  std::string face = "DejaVu Sans";  // through system.fonts, then fontconfig
  LONG height = 100;                 // pixels (the cell height, as lfHeight > 0)
  LONG weight = 400;
  bool italic = false;
  LONG escapement = 0;  // tenths of a degree, counter-clockwise
};

// One drawing call of a page. Kind says which hook it reaches; each field names the kinds
// that read it.
struct DrawCall {
  enum class Kind {
    StrokePath,
    FillPath,
    StrokeAndFillPath,
    Paint,
    LineTo,
    BitBlt,
    CopyBits,
    StretchBlt,
    StretchBltROP,
    PlgBlt,
    TransparentBlt,
    AlphaBlend,
    GradientFill,
    TextOut,
    TextOutAsBitmap,
  };
  Kind kind = Kind::StrokePath;

  ClipSpec clip;  // every kind

  // StrokePath, FillPath, StrokeAndFillPath
  PathSpec path;
  std::optional<TransformSpec> transform = TransformSpec{};  // nullopt: no XFORMOBJ
  LineSpec line;
  FLONG fillOptions = FP_ALTERNATEMODE;  // FillPath, StrokeAndFillPath

  // The brush: the stroke brush of StrokePath and StrokeAndFillPath ("strokeBrush"), the fill
  // of FillPath, Paint's, LineTo's, the pattern of BitBlt and StretchBltROP. None by default.
  BrushSpec brush;
  BrushSpec fillBrush;        // StrokeAndFillPath
  POINTL brushOrigin{};       // all that take a brush, and the text calls
  MIX mix = kMixCopyPen;      // path calls, Paint, LineTo, text calls
  ROP4 rop = kRopSourceCopy;  // BitBlt, StretchBltROP: background ROP3 << 8 | foreground ROP3

  // LineTo
  POINTL from{}, to{};
  RECTL bounds{};  // default: the box from..to, right and bottom one past the larger end

  // The bitmap calls. `target` defaults to the source's size at (0, 0); `sourceRect` (or the
  // PlgBlt, StretchBlt and blend calls' source extent) to the whole source.
  RECTL target{};
  std::optional<ImageSpec> source;  // optional for BitBlt only
  std::optional<ImageSpec> mask;    // 1bpp; BitBlt, StretchBlt, StretchBltROP, PlgBlt
  TranslateKind translate = TranslateKind::Auto;
  POINTL sourcePoint{};  // BitBlt, CopyBits
  POINTL maskPoint{};    // BitBlt, StretchBlt, StretchBltROP, PlgBlt
  RECTL sourceRect{};    // StretchBlt, StretchBltROP, PlgBlt, TransparentBlt, AlphaBlend
  ULONG stretchMode = COLORONCOLOR;    // StretchBlt, StretchBltROP, PlgBlt
  std::array<POINTFIX, 3> points{};    // PlgBlt: where the source's top-left, top-right and
                                       // bottom-left corners go
  ULONG transparentColour = 0xFFFFFF;  // TransparentBlt: a pixel value of the source's format
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, 0};  // AlphaBlend

  // GradientFill
  std::vector<TRIVERTEX> vertices;
  std::vector<ULONG> mesh;  // GRADIENT_RECT pairs or GRADIENT_TRIANGLE triples, flattened
  ULONG gradientMode = GRADIENT_FILL_RECT_H;
  RECTL extents{};  // the vertices' bounding box (right and bottom exclusive)

  // TextOut, TextOutAsBitmap
  std::u16string text;
  FontSpec font;
  std::optional<POINTL> origin;   // the first glyph's baseline point; glyphs advance by widths
  std::vector<POINTL> positions;  // or one point per character (code point) of the text
  bool glyphIndices = false;      // each unit of the text is a glyph index of the font
  std::u32string characters;      // with glyph indices: each glyph's character (0: none), or none
  std::vector<RECTL> extraRects;
  std::optional<RECTL> opaqueRect;
  BrushSpec foreground;   // solid black by default
  BrushSpec opaqueBrush;  // solid white by default when opaqueRect is given
};

}  // namespace vq::host
