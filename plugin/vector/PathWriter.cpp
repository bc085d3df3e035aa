/*
 * Turns GDI path records into VQ-GL/2 text and draws the path once, or once per clip rectangle.
 * DrawPath picks the writer by whether a fill is given; each Draw takes one pass over the record
 * source, rounds the points and calls the virtual steps in a fixed order, with the text flushed
 * before FinishPath. The figure steps take no points as arguments: they read recordStart_,
 * current_, figureStart_ and recordFlags_, which Draw must set first. The record source lives
 * across the passes, so clip rectangles can share one copy of the path. DrawRectangle uses none of
 * this and writes its command directly.
 */
#include "vector/PathWriter.h"

#include <cstring>
#include <limits>

#include "core/RenderPdev.h"
#include "ddi/engine.h"
#include "vector/VectorRect.h"
#include "vector/VectorState.h"
#include "vector/VectorWriter.h"
#include "win32/heap.h"

namespace vq {
namespace {

// Where a point stands in a run of parameters. A run of one point carries both bits and gives a
// complete command such as "PD5,6;".
constexpr unsigned kRunStart = 1u << 0;
constexpr unsigned kRunEnd = 1u << 1;

constexpr char kPolygonStart[] = "PA;PU";
// Polygon mode is entered after the move, because the pen position at "PM0" becomes the first
// vertex.
constexpr char kPolygonMoveEnd[] = ";PM0;";
constexpr char kPolygonNext[] = "PM1;PU";
constexpr char kPolygonEnd[] = "PM2;";
constexpr char kPenUp[] = "PU";
constexpr char kPenDown[] = "PD";
constexpr char kBezierStart[] = "PD;BZ";
constexpr char kRectanglePattern[] = "PU%d,%d;RR%d,%dER";

// The printer reads a 0 coordinate of a pen move as "no parameter"; 1 is a pixel off and
// draws the same picture.
std::int32_t NonZero(std::int32_t v) { return v == 0 ? 1 : v; }

// Each point is rounded from its own absolute coordinate, so rounding errors do not add up along
// the path.
PathPoint Rounded(const POINTFIX& p) { return {RoundFix(p.x), RoundFix(p.y)}; }

}  // namespace

// ---- PathRecordSource ---------------------------------------------------------------------------

void PathRecordSource::StartPass() noexcept {
  // An existing copy wins over the pass count. When MakeCopy fails it may have read part of the
  // path, so the engine's enumeration is started again from the first record.
  if (first_ != nullptr) {
    cursor_ = first_;
  } else if (passes_ < kEnginePasses || copyFailed_ || !MakeCopy()) {
    PATHOBJ_vEnumStart(path_);
  } else {
    cursor_ = first_;
  }
  ++passes_;
}

bool PathRecordSource::Next(PATHDATA* record) noexcept {
  *record = PATHDATA{};
  if (first_ == nullptr) return PATHOBJ_bEnum(path_, record) != FALSE;
  if (cursor_ == nullptr) return false;
  *record = {cursor_->flags, cursor_->count, cursor_->points};
  cursor_ = cursor_->next;
  // The last record is delivered together with false, just as PATHOBJ_bEnum does, so a caller must
  // use the record before it looks at the result.
  return cursor_ != nullptr;
}

void PathRecordSource::Finish() noexcept {
  FreeCopy();
  passes_ = 0;
  copyFailed_ = false;
}

bool PathRecordSource::MakeCopy() noexcept {
  FreeCopy();
  PATHOBJ_vEnumStart(path_);
  Node* last = nullptr;
  bool more = true;
  while (more) {
    PATHDATA record{};
    more = PATHOBJ_bEnum(path_, &record) != FALSE;
    auto* node = static_cast<Node*>(LocalAlloc(LPTR, sizeof(Node)));
    const SIZE_T bytes = static_cast<SIZE_T>(record.count) * sizeof(POINTFIX);
    // The node is linked before its points are allocated, so that FreeCopy also reaches a
    // half-built one; LPTR zeroes the memory, which leaves its points and next null until they are
    // set.
    if (node != nullptr) (last == nullptr ? first_ : last->next) = node;
    if (node == nullptr || record.count == 0 || record.pptfx == nullptr ||
        (node->points = static_cast<POINTFIX*>(LocalAlloc(LPTR, bytes))) == nullptr) {
      FreeCopy();
      // Remembered until Finish, so that later passes skip the attempt and go straight to the
      // engine.
      copyFailed_ = true;
      return false;
    }
    node->flags = record.flags;
    node->count = record.count;
    std::memcpy(node->points, record.pptfx, bytes);
    last = node;
  }
  return true;
}

void PathRecordSource::FreeCopy() noexcept {
  for (Node* node = first_; node != nullptr;) {
    Node* next = node->next;
    if (node->points != nullptr) LocalFree(node->points);
    LocalFree(node);
    node = next;
  }
  first_ = cursor_ = nullptr;
}

// ---- PathWriter ---------------------------------------------------------------------------------

PathWriter::PathWriter(PDEVOBJ devobj, PATHOBJ* path, const PaintSpec* stroke,
                       const PaintSpec* fill) noexcept
    : devobj_(devobj), stroke_(stroke), fill_(fill), text_(devobj), source_(path) {}

void PathWriter::PenDownPoint(PathPoint p, unsigned flags) noexcept {
  if ((flags & kRunStart) != 0) text_.Append(kPenDown);
  text_.Number(NonZero(p.x));
  text_.Append(',');
  text_.Number(NonZero(p.y));
  text_.Append((flags & kRunEnd) != 0 ? ';' : ',');
}

void PathWriter::BezierPoint(PathPoint p, unsigned flags) noexcept {
  if ((flags & kRunStart) != 0) text_.Append(kBezierStart);
  text_.Number(p.x);
  text_.Append(',');
  text_.Number(p.y);
  text_.Append((flags & kRunEnd) != 0 ? ';' : ',');
}

bool PathWriter::Draw() noexcept {
  done_ = false;
  BeginPath();
  // With nothing to paint, the path counts as drawn and no pass of the source is used up.
  if (done_) return true;
  source_.StartPass();
  bool first = true;
  while (!done_) {
    PATHDATA record{};
    const bool more = source_.Next(&record);
    recordFlags_ = record.flags;
    // If this is the very first record, no figure was opened, so there is nothing to end or paint.
    if (record.count == 0 || record.pptfx == nullptr) {
      if (!first) EndTruncatedPath();
      text_.Flush();
      if (!first) FinishPath();
      return false;
    }
    recordStart_ = Rounded(record.pptfx[0]);
    ULONG from = 1;
    if (first) {
      pathStart_ = figureStart_ = current_ = recordStart_;
      StartFirstFigure();
      // Also taken without PD_BEGINSUBPATH when the record before ended its subpath: there is no
      // open figure left to continue.
      previousEnded_ = false;
    } else if ((recordFlags_ & PD_BEGINSUBPATH) != 0 || previousEnded_) {
      figureStart_ = current_ = recordStart_;
      StartNextFigure();
      previousEnded_ = false;
    } else {
      // A continuing record has no start point of its own: its point 0 is already the next vertex
      // or control point. A curve record that opens a figure thus needs 4 points for one curve, a
      // continuing one only 3.
      from = 0;
    }
    if ((recordFlags_ & PD_BEZIERS) != 0) {
      // Only whole curves: a stray point would leave the curve command open and swallow the
      // next command's parameters.
      for (ULONG i = from; i + 3 <= record.count; i += 3) {
        for (unsigned k = 0; k < 3; ++k) {
          current_ = Rounded(record.pptfx[i + k]);
          AddBezierPoint(k == 0 ? kRunStart : k == 2 ? kRunEnd : 0);
        }
      }
    } else {
      for (ULONG i = from; i < record.count; ++i) {
        current_ = Rounded(record.pptfx[i]);
        AddLinePoint((i == from ? kRunStart : 0) | (i + 1 == record.count ? kRunEnd : 0));
      }
    }
    if ((recordFlags_ & PD_ENDSUBPATH) != 0) {
      EndSubpath();
      previousEnded_ = true;
    }
    first = false;
    if (!more) break;
  }
  EndPath();
  // The buffered text must go out before FinishPath, whose fill and edge commands act on the
  // polygon that this text defines.
  text_.Flush();
  FinishPath();
  return true;
}

bool PathWriter::DrawInRectangle(const RECTL& rect) noexcept {
  SetInputWindow(devobj_, &rect, false);
  return Draw();
}

// ---- PolygonPathWriter --------------------------------------------------------------------------

void PolygonPathWriter::BeginPath() {
  if (!Painted(stroke_) && !Painted(fill_)) done_ = true;
}

void PolygonPathWriter::StartFirstFigure() {
  text_.Append(kPolygonStart);
  text_.Number(recordStart_.x);
  text_.Append(',');
  text_.Number(recordStart_.y);
  text_.Append(kPolygonMoveEnd);
}

void PolygonPathWriter::StartNextFigure() {
  text_.Append(kPolygonNext);
  text_.Number(recordStart_.x);
  text_.Append(',');
  text_.Number(recordStart_.y);
  text_.Append(';');
}

void PolygonPathWriter::AddLinePoint(unsigned flags) { PenDownPoint(current_, flags); }
void PolygonPathWriter::AddBezierPoint(unsigned flags) { BezierPoint(current_, flags); }
// Polygon mode closes every sub-polygon itself.
void PolygonPathWriter::EndSubpath() {}
void PolygonPathWriter::EndPath() { text_.Append(kPolygonEnd); }

// Polygon mode must not stay open: what was read is closed, then filled and edged.
void PolygonPathWriter::EndTruncatedPath() { EndPath(); }

void PolygonPathWriter::FinishPath() {
  // The fill comes before the edge, so that the stroke lies on top of it. Both use the same
  // polygon, which stays in the printer's polygon buffer after "PM2;".
  if (Painted(fill_)) FillPolygon(devobj_, fill_);
  if (Painted(stroke_)) EdgePolygon(devobj_, stroke_);
}

// ---- StrokePathWriter ---------------------------------------------------------------------------

void StrokePathWriter::BeginPath() {
  if (Painted(stroke_)) {
    // The pen is selected before any move is written, since these lines are drawn as they arrive;
    // a polygon's paint can wait for FinishPath.
    SelectStrokePaint(devobj_, stroke_);
  } else {
    done_ = true;
  }
}

void StrokePathWriter::StartFirstFigure() {
  text_.Append(kPenUp);
  text_.Number(NonZero(recordStart_.x));
  text_.Append(',');
  text_.Number(NonZero(recordStart_.y));
  text_.Append(';');
}

void StrokePathWriter::StartNextFigure() { StartFirstFigure(); }
void StrokePathWriter::AddLinePoint(unsigned flags) { PenDownPoint(current_, flags); }
void StrokePathWriter::AddBezierPoint(unsigned flags) { BezierPoint(current_, flags); }

void StrokePathWriter::EndSubpath() {
  // The comparison is of rounded pixels: ends at 160 and 163 in 28.4 both round to pixel 10, and
  // no closing line is written.
  if ((recordFlags_ & PD_CLOSEFIGURE) == 0 || current_ == figureStart_) return;
  // The two calls form one command, from the current point to the figure's start: "PD9,9,2,3;".
  PenDownPoint(current_, kRunStart);
  PenDownPoint(figureStart_, kRunEnd);
}

void StrokePathWriter::EndPath() {
  if (!previousEnded_) PenDownPoint(pathStart_, kRunStart | kRunEnd);
}

void StrokePathWriter::FinishPath() {}
// Every run written is a complete command: the outline simply stops where the records did.
void StrokePathWriter::EndTruncatedPath() {}

// ---- Drawing ------------------------------------------------------------------------------------

namespace {

// Draws once per rectangle of the clip, each inside its own window.
void DrawPerClipRectangle(PathWriter& writer, CLIPOBJ* clip) {
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_LEFTDOWN, 0);
  ENUMRECTS rects{};
  bool more = true;
  while (more) {
    // ENUMRECTS has room for one rectangle, so each call yields at most one. A call may yield none
    // and still report more, hence the test of the count.
    more = CLIPOBJ_bEnum(clip, sizeof rects, reinterpret_cast<ULONG*>(&rects)) != FALSE;
    if (rects.c > 0) writer.DrawInRectangle(rects.arcl[0]);
  }
}

void DrawWith(PathWriter& writer, CLIPOBJ* complexClip) {
  if (complexClip != nullptr) {
    DrawPerClipRectangle(writer, complexClip);
  } else {
    writer.Draw();
  }
  // Released only after the last rectangle: Finish also resets the pass count, and calling it
  // between passes would keep the copy from ever being made.
  writer.source().Finish();
}

}  // namespace

bool DrawPath(PDEVOBJ devobj, PATHOBJ* path, const PaintSpec* stroke,
              const PaintSpec* fill) noexcept {
  const RenderPdev* pdev = PdevOf(devobj);
  // Without a PDEV or a remembered clip, the path is drawn once and the input window is left as it
  // is.
  CLIPOBJ* complexClip = pdev != nullptr ? pdev->vectorStateCaches.complexClip : nullptr;
  if (fill != nullptr) {
    PolygonPathWriter writer(devobj, path, stroke, fill);
    DrawWith(writer, complexClip);
  } else {
    StrokePathWriter writer(devobj, path, stroke, fill);
    DrawWith(writer, complexClip);
  }
  return true;
}

bool DrawRectangle(PDEVOBJ devobj, const RECTL& rect) noexcept {
  const std::int64_t width = RectWidth(&rect), height = RectHeight(&rect);
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // Checked before anything is sent, which makes the narrowing casts below exact. Sides from
  // -2147483648 to 2147483647 give a width of 4294967295 and are refused; negative sizes that fit
  // are let through.
  if (width < kMin || width > kMax || height < kMin || height > kMax) return false;
  SetMiterLimit(devobj, 0.0f, false);
  SetLineJoin(devobj, kLineJoinMitered, false);
  return WriteVectorFormat(devobj, kRectanglePattern, rect.left, rect.top,
                           static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
}

}  // namespace vq
