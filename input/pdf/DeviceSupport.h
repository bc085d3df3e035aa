// What the parts of the call device share: the limits it keeps to, device geometry, the
// path walker, the MuPDF calls that may throw wrapped so that they cannot (TryXxx), and the
// pixel conversions of images and masks. MuPDF reports errors by longjmp, so no MuPDF call
// that may throw is made where a C++ object would be skipped by the jump.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "PdfDevice.h"
#include "ddi/builders.h"

namespace vq::input::device {

using host::BrushSpec;
using host::ClipSpec;
using host::DrawCall;
using host::ImageSpec;
using host::PathRecord;
using host::PathSpec;

// Device coordinates stay within +-2^26 pixels: far outside any page, and two of them still add
// up inside a 28.4 FIX.
constexpr float kMaxPixels = 67108864.0f;
constexpr LONG kMaxPixelsL = 67108864;
// A bitmap the device builds (an image, a shading, a mask) holds at most this many pixels;
// a bigger one is made at a lower resolution and stretched.
constexpr double kMaxBitmapPixels = 16.0 * 1024 * 1024;
// An image keeps at most this many pixels; a bigger one is reduced to it.
constexpr double kMaxImagePixels = 4 * kMaxBitmapPixels;
// A mask becomes clip rectangles; beyond this many its bounding box stands in for it.
constexpr size_t kMaxMaskRects = 200000;
// A tiled pattern draws at most this many copies of its cell.
constexpr long kMaxTileCopies = 20000;
// A page's recorded calls hold at most this many bytes; a page that needs more is refused.
constexpr size_t kMaxPageRecordingBytes = size_t{512} << 20;

size_t PathBytes(const host::PathSpec& path);

// What a page's recorded calls hold, in bytes: each call's own buffers, and a buffer that
// calls share (an image's bits, a clip's region) once, however many calls hold it.
class RecordingSize {
 public:
  // Counts what `call` holds that is not counted yet; the total so far.
  size_t Add(const DrawCall& call);
  // Counts a bitmap's bits, unless they are counted already, ahead of the calls that draw it.
  void AddBits(const host::SharedVector<std::uint8_t>& bits);

 private:
  template <typename T>
  void AddShared(const host::Shared<T>& value, size_t bytes);
  void AddImage(const ImageSpec& image);

  size_t bytes_ = 0;
  // The shared buffers counted, told apart by their owners: an entry keeps its owner's
  // identity after the buffer is gone, so that no later buffer is taken for it.
  std::set<std::weak_ptr<const void>, std::owner_less<>> counted_;
};

// ---- values made on a page by their contents ----

template <typename E>
std::string_view BytesOf(const std::vector<E>& values) {
  static_assert(std::has_unique_object_representations_v<E>, "compared as bytes");
  return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(E)};
}

template <typename E>
size_t ContentHash(const std::vector<E>& values) {
  return std::hash<std::string_view>{}(BytesOf(values));
}
template <typename E>
bool SameContent(const std::vector<E>& a, const std::vector<E>& b) {
  return BytesOf(a) == BytesOf(b);
}
template <typename E>
bool Blank(const std::vector<E>& values) {
  return values.empty();
}

size_t ContentHash(const PathSpec& path);
bool SameContent(const PathSpec& a, const PathSpec& b);
inline bool Blank(const PathSpec& path) { return path.records.empty(); }

// The values made on a page (bitmaps, clip regions and paths), by their contents, so that one
// made again takes the buffer of the first instead of holding its own. The pool keeps none of
// them alive: a value no call or clip holds any more is gone from it.
template <typename T>
class SameValues {
 public:
  // Gives `value` the buffer of an equal value made before; true when there is none and
  // `value` is the first of its kind.
  bool Share(host::Shared<T>& value) {
    const T& made = value.get();
    if (Blank(made)) return false;
    const size_t hash = ContentHash(made);
    const auto [first, last] = seen_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      const host::Shared<T> kept = it->second.Held();
      if (kept.Owner() == nullptr) continue;
      if (kept.SharesWith(value)) return false;
      if (SameContent(kept.get(), made)) {
        value = kept;
        return false;
      }
    }
    if (seen_.size() >= sweepAt_) Sweep();
    seen_.emplace(hash, typename host::Shared<T>::Watch(value));
    return true;
  }

 private:
  // Forgets the values that are gone, as often as the pool doubles, so that it holds about as
  // many entries as there are values alive.
  void Sweep() {
    std::erase_if(seen_, [](const auto& entry) { return entry.second.Held().Owner() == nullptr; });
    sweepAt_ = std::max<size_t>(1024, 2 * seen_.size());
  }

  std::unordered_multimap<size_t, typename host::Shared<T>::Watch> seen_;
  size_t sweepAt_ = 1024;
};

LONG Round(float v);

bool Empty(const RECTL& r);

RECTL Intersect(const RECTL& a, const RECTL& b);

bool Contains(const RECTL& outer, const RECTL& inner);

RECTL BoundsOf(const std::vector<RECTL>& rects);

// The pixels both banded regions keep. Bands do not overlap and run down the page, so the
// rectangles of `b` that meet a row range start at the first whose bottom lies below its top.
std::vector<RECTL> IntersectBands(const std::vector<RECTL>& a, const std::vector<RECTL>& b);

bool SameRect(const RECTL& a, const RECTL& b);

// The pixels a device rectangle touches.
RECTL PixelBox(fz_rect r);

RECTL PathBounds(const PathSpec& path);

// An axis-aligned rectangle as one closed figure of lines; `rect` gets it rounded to whole
// pixels (a clip edge between pixels falls where the pixel centres decide).
bool IsAxisRect(const PathSpec& path, RECTL& rect);

// ---- paths ----

struct PathBuilder {
  fz_matrix ctm = fz_identity;
  PathSpec spec;
  bool open = false;
  bool haveMove = false;
  POINTFIX move{};
  POINTFIX start{};
  bool failed = false;

  POINTFIX Point(float x, float y) const {
    const fz_point p = fz_transform_point_xy(x, y, ctm);
    return POINTFIX{ToFix(p.x), ToFix(p.y)};
  }
  void EndFigure() {
    if (open && !spec.records.empty()) spec.records.back().flags |= PD_ENDSUBPATH;
    open = false;
  }
  void Segment(bool bezier, std::initializer_list<POINTFIX> points) {
    if (!open) {
      if (!haveMove) return;  // no current point: MuPDF always moves first
      PathRecord record;
      record.flags = PD_BEGINSUBPATH | (bezier ? PD_BEZIERS : 0);
      record.points.push_back(move);
      start = move;
      spec.records.push_back(std::move(record));
      open = true;
    } else if (((spec.records.back().flags & PD_BEZIERS) != 0) != bezier) {
      PathRecord record;
      record.flags = bezier ? PD_BEZIERS : 0;
      spec.records.push_back(std::move(record));
    }
    auto& target = spec.records.back().points;
    target.insert(target.end(), points);
  }
};

template <typename F>
void Walk(void* arg, F&& f) {
  auto* builder = static_cast<PathBuilder*>(arg);
  if (builder->failed) return;
  try {
    f(*builder);
  } catch (...) {
    builder->failed = true;
  }
}

void WalkMove(fz_context*, void* arg, float x, float y);

void WalkLine(fz_context*, void* arg, float x, float y);

void WalkCurve(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3);

void WalkClose(fz_context*, void* arg);

constexpr fz_path_walker kWalker = {WalkMove, WalkLine, WalkCurve, WalkClose,
                                    nullptr,  nullptr,  nullptr,   nullptr};

bool TryWalkPath(fz_context* ctx, const fz_path* path, PathBuilder* builder);

// Appends the path, transformed by ctm, to `builder`'s records.
bool AppendPath(fz_context* ctx, const fz_path* path, fz_matrix ctm, PathBuilder& builder);

// ---- MuPDF calls that may throw ----

bool TryConvertColour(fz_context* ctx, fz_colorspace* cs, const float* colour, float* rgb,
                      fz_color_params params);

fz_path* TryOutlineGlyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm);

bool TryRunType3Glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm, fz_device* dev);

fz_pixmap* TryImagePixmap(fz_context* ctx, fz_image* image, fz_matrix ctm);

// The pixmap in RGB, with its alpha kept; the pixmap itself when it is RGB already. The caller
// drops both.
fz_pixmap* TryRgbPixmap(fz_context* ctx, fz_pixmap* pixmap);

// A copy of the pixmap reduced by `factor` (below 1) each way, each pixel the one nearest its
// centre, alpha and all; null when MuPDF cannot make it. The caller drops it.
fz_pixmap* TryReducePixmap(fz_context* ctx, fz_pixmap* pixmap, double factor);

fz_pixmap* TryPaintShade(fz_context* ctx, fz_shade* shade, fz_matrix ctm, fz_irect box,
                         fz_color_params params, fz_colorspace* space);

// A transparent RGB pixmap of w x h pixels with a draw device on it that takes device pixels
// through `transform`; false (nothing to drop) when MuPDF cannot make them.
bool TryNewDrawTarget(fz_context* ctx, int w, int h, fz_matrix transform, fz_pixmap** pixmap,
                      fz_device** device);

bool TryCloseDevice(fz_context* ctx, fz_device* device);

fz_rect TryBoundShade(fz_context* ctx, fz_shade* shade, fz_matrix ctm);

fz_rect TryBoundPath(fz_context* ctx, const fz_path* path, const fz_stroke_state* stroke,
                     fz_matrix ctm);

struct PixmapRef {
  fz_context* ctx;
  fz_pixmap* pixmap;
  ~PixmapRef() { fz_drop_pixmap(ctx, pixmap); }
};

// An image of the pixmap in place of `like`: with its mask, and smoothed only where it was.
fz_image* TryImageFromPixmap(fz_context* ctx, fz_pixmap* pixmap, fz_image* like);

// ---- colours and bitmaps ----

BYTE OverWhite(float value, float alpha);

// A bitmap of the pixmap's pixels flattened over white at `alpha`, in 24bpp B, G, R top-down
// rows, mirrored as asked; `mask` gets a 1bpp mask (1: keep the pixel) when the pixmap has
// pixels more transparent than opaque.
// With `part`, only those pixels of the pixmap (counted from its top-left corner, inside it).
void RgbToImage(fz_context* ctx, fz_pixmap* rgb, float alpha, bool mirrorX, bool mirrorY,
                ImageSpec& image, std::optional<ImageSpec>& mask, const fz_irect* part = nullptr);

// The device rectangles where the mask's samples (one component of `n`, at `channel`) are
// at least half set, for the mask's unit square placed by ctm, inside `limit`. Rows of equal
// runs are merged into one band.
bool MaskRects(const unsigned char* samples, int w, int h, ptrdiff_t stride, int n, int channel,
               fz_matrix ctm, const RECTL& limit, std::vector<RECTL>& rects);

}  // namespace vq::input::device
