// What the host and the tests use to make the objects a drawing call carries, and how they
// connect the engine to a driver. Every object comes in an owning handle that frees it; the
// engine counts the objects it has made and not yet freed (LiveEngineObjectCount), so a leak
// shows in a test.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ddi/engine.h"

struct DRVFN;

namespace vq {

// Owns one engine object and frees it with Free; moves, never copies. get() (or the implicit
// conversion) gives the pointer a drawing call takes; null when making the object failed.
template <class T, void (*Free)(T*)>
class EngineObject {
 public:
  EngineObject() = default;
  explicit EngineObject(T* object) : object_(object) {}
  EngineObject(EngineObject&& other) noexcept : object_(other.release()) {}
  EngineObject& operator=(EngineObject&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;
  ~EngineObject() { reset(); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  operator T*() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T* release() { return std::exchange(object_, nullptr); }
  void reset(T* object = nullptr) {
    T* old = std::exchange(object_, object);
    if (old != nullptr) Free(old);
  }

 private:
  T* object_ = nullptr;
};

VQ_EXPORT void DeleteBrush(BRUSHOBJ* brush);
VQ_EXPORT void DeleteXlate(XLATEOBJ* xlate);
VQ_EXPORT void DeleteTransform(XFORMOBJ* transform);
// Unlocks the bitmap MakeBitmap made and deletes it.
VQ_EXPORT void DeleteBitmap(SURFOBJ* surface);

using Path = EngineObject<PATHOBJ, &EngDeletePath>;
using Clip = EngineObject<CLIPOBJ, &EngDeleteClip>;
using Brush = EngineObject<BRUSHOBJ, &DeleteBrush>;
using Xlate = EngineObject<XLATEOBJ, &DeleteXlate>;
using Transform = EngineObject<XFORMOBJ, &DeleteTransform>;
using Surface = EngineObject<SURFOBJ, &DeleteBitmap>;

// ---- Paths -------------------------------------------------------------------------------------

// 28.4 fixed point of a device coordinate, rounded to the nearest 1/16.
VQ_EXPORT FIX ToFix(double value);

struct PathRecord {
  FLONG flags = 0;
  std::vector<POINTFIX> points;
};

// A path with exactly these records (empty ones included). fl gets PO_BEZIERS when a record
// has PD_BEZIERS and PO_ALL_INTEGERS when every point is whole, plus extraFl (PO_ELLIPSE, say).
VQ_EXPORT Path MakePath(const std::vector<PathRecord>& records, FLONG extraFl = 0);

// Figures as GDI records them: one record per run of lines or of Beziers inside a figure, the
// first with PD_BEGINSUBPATH | PD_RESETSTYLE and the figure's start point, the last with
// PD_ENDSUBPATH (and PD_CLOSEFIGURE when closed). A move with no segment after it leaves no
// figure.
class VQ_EXPORT PathBuilder {
 public:
  void MoveTo(POINTFIX point);
  void LineTo(POINTFIX point);
  void BezierTo(POINTFIX control1, POINTFIX control2, POINTFIX end);
  void CloseFigure();
  // The current point (the start of the last figure after CloseFigure).
  POINTFIX CurrentPoint() const { return current_; }
  bool HasCurrentPoint() const { return hasCurrent_; }
  // The records so far; Records and Build end an open figure first.
  const std::vector<PathRecord>& Records();
  Path Build(FLONG extraFl = 0);

 private:
  void EndFigure(bool closed);
  void Segment(bool bezier, std::initializer_list<POINTFIX> points);

  std::vector<PathRecord> records_;
  bool inFigure_ = false;  // a segment has been added since the last move
  bool hasCurrent_ = false;
  POINTFIX start_{};
  POINTFIX current_{};
};

// ---- Clip regions ------------------------------------------------------------------------------

// DC_TRIVIAL: nothing is clipped; the bounds are the surface's.
VQ_EXPORT Clip MakeTrivialClip(const RECTL& surface);
// DC_RECT with FC_RECT: the one rectangle.
VQ_EXPORT Clip MakeRectClip(const RECTL& rect);
// The union of the rectangles (empty or inverted ones add nothing) as banded y-x rectangles:
// one rectangle is DC_RECT, more (or none) DC_COMPLEX with FC_RECT4 up to four, else FC_COMPLEX.
VQ_EXPORT Clip MakeRegionClip(const std::vector<RECTL>& rects);
enum class FillRule { Alternate, Winding };
// The pixels whose centres lie inside the path under the rule (every figure closed), limited to
// the rectangle `limit` (the surface), as a region clip like MakeRegionClip's. Null for a path
// the engine did not make.
VQ_EXPORT Clip MakePathClip(PATHOBJ* path, FillRule rule, const RECTL& limit);
// The region's rectangles in banded order (top to bottom, left to right).
VQ_EXPORT std::vector<RECTL> RegionRectangles(CLIPOBJ* clip);

// ---- Surfaces and colour translation -----------------------------------------------------------

// Bits per pixel of a format (BMF_*BPP); 0 for an unknown format.
VQ_EXPORT ULONG BitmapFormatBits(ULONG format);
// Bytes of one DWORD-aligned row of a format (BMF_*BPP); 0 for an unknown format.
VQ_EXPORT ULONG AlignedRowBytes(ULONG format, LONG width);
// A locked bitmap of the format, its rows given top to bottom (each at least the row's bytes
// long; extra bytes are ignored), stored bottom-up when asked, with its palette (colours
// 0x00BBGGRR, red in the low byte, translated to the device palette by MakeXlateForBitmap) for
// the indexed formats. Null when the size, format or rows do not
// fit together.
VQ_EXPORT Surface MakeBitmap(LONG width, LONG height, ULONG format,
                             const std::vector<std::vector<BYTE>>& rows, bool bottomUp,
                             std::vector<ULONG> palette = {});
// The palette a bitmap was made with (empty for a surface the engine did not make).
VQ_EXPORT std::vector<ULONG> BitmapPalette(const SURFOBJ* surface);

// The device palette translations go to; null (the default) is PAL_RGB. The palette is the
// caller's (EngCreatePalette) and must outlive its use here.
VQ_EXPORT void SetDevicePalette(HPALETTE palette);
// From a source to the device palette: for 1/4/8-bit formats a table of the palette (entries
// beyond it black), for 16 bits (5-5-5), 24 and 32 bits (blue in the low byte) a conversion.
VQ_EXPORT Xlate MakeXlate(ULONG sourceFormat, const std::vector<ULONG>& sourcePalette);
VQ_EXPORT Xlate MakeXlateForBitmap(const SURFOBJ* source);
// XO_TRIVIAL: every colour stays as it is.
VQ_EXPORT Xlate MakeIdentityXlate();

// ---- Brushes -----------------------------------------------------------------------------------

VQ_EXPORT Brush MakeSolidBrush(ULONG colour);
// An 8 x 8 one-bit pattern of the style (HS_*) whose 0 bits are the lines, with the table
// (foreground, background). Null for an unknown style.
VQ_EXPORT Brush MakeHatchBrush(ULONG style, ULONG foreground, ULONG background);
// A brush of the bitmap, which it keeps.
VQ_EXPORT Brush MakePatternBrush(Surface pattern);
// The eight rows of a hatch style, top first, the leftmost pixel in the high bit; zeros for an
// unknown style.
VQ_EXPORT std::array<BYTE, 8> HatchRows(ULONG style);

enum class BrushKind { Solid, Hatch, Pattern };
struct BrushInfo {
  BrushKind kind;
  ULONG colour;      // the solid colour, or the hatch's foreground
  ULONG background;  // the hatch's background
  ULONG hatch;       // HS_* of a hatch, HS_DDI_MAX otherwise
  SURFOBJ* pattern;  // the pattern of a hatch or pattern brush
};
// What the engine knows of a brush it made; false for any other.
VQ_EXPORT bool LookupBrush(BRUSHOBJ* brush, BrushInfo* info);

// ---- Transforms --------------------------------------------------------------------------------

// The transform [m11 m12 m21 m22 dx dy]; each gets a 32-bit reference of its own, never reused.
VQ_EXPORT Transform MakeTransform(const XFORML& matrix);
VQ_EXPORT ULONG TransformReference(XFORMOBJ* transform);
// The live transform of a reference (as an escape record carries it); null for any other.
VQ_EXPORT XFORMOBJ* ResolveTransformReference(ULONG reference);

// ---- Line attributes ---------------------------------------------------------------------------

// LINEATTRS with its own style array; get() points pstyle and cstyle at it.
struct LineAttributes {
  LINEATTRS attrs{};
  std::vector<FLOAT_LONG> style;
  LINEATTRS* get() {
    attrs.cstyle = static_cast<ULONG>(style.size());
    attrs.pstyle = style.empty() ? nullptr : style.data();
    return &attrs;
  }
};
// A cosmetic line: its width in whole pixels in elWidth.l.
VQ_EXPORT LineAttributes MakeCosmeticLine(LONG width);
// A geometric line: its width in elWidth.e, with join, end cap and miter limit.
VQ_EXPORT LineAttributes MakeGeometricLine(FLOAT width, ULONG join, ULONG endCap, FLOAT miterLimit);

// ---- The driver and the observer ---------------------------------------------------------------

// The driver's hook table (copied) and its device surface, for brush realization and the
// engine's own drawing; a null table forgets them.
VQ_EXPORT void RegisterDriverHooks(const DRVFN* functions, ULONG count, SURFOBJ* deviceSurface);
// The driver's function of an index (INDEX_Drv*), null when it has none.
VQ_EXPORT PFN FindDriverHook(ULONG index);

// Told each trace line of the engine: "engine Eng<Name>" when an engine entry point is called,
// "RealizeBrush result N" when the driver has realized a brush. An empty observer stops it.
using EngineObserver = std::function<void(const std::string& line)>;
VQ_EXPORT void SetEngineObserver(EngineObserver observer);

// Paths, clips, brushes, translations, transforms and bitmaps made and not yet freed.
VQ_EXPORT size_t LiveEngineObjectCount();

}  // namespace vq
