// Paths of the engine: records of 28.4 points, enumerated one record at a time.
#include <cmath>
#include <limits>
#include <new>

#include "ddi/builders.h"
#include "ddi/internal.h"

namespace vq::engine {
namespace {

// The set records which EnginePath objects are alive. NewPath adds to it, EngDeletePath removes
// from it, and FindPath consults it before it trusts a pointer.
LiveSet<EnginePath>& Paths() {
  static auto* paths = new LiveSet<EnginePath>;  // outlives the static destructors of callers
  return *paths;
}

// The lines and curves a record adds to its figure; the first record's first point only
// starts the figure.
ULONG RecordCurves(const PathRecord& record) {
  // The starting point is discounted before the division by three. A Bezier record that begins a
  // figure with 7 points gives (7 - 1) / 3 = 2 curves, while a line record that continues a figure
  // with 3 points gives 3 lines.
  size_t points = record.points.size();
  if ((record.flags & PD_BEGINSUBPATH) != 0 && points > 0) --points;
  return static_cast<ULONG>((record.flags & PD_BEZIERS) != 0 ? points / 3 : points);
}

}  // namespace

size_t LivePaths() { return Paths().Size(); }

// Membership is tested before the downcast, so a null pointer or one that is not in the live set
// gives null and its fields are not read.
EnginePath* FindPath(PATHOBJ* path) {
  if (path == nullptr || !Paths().Contains(path)) return nullptr;
  return static_cast<EnginePath*>(path);
}

PATHOBJ* NewPath(std::vector<PathRecord> records, FLONG extraFl) {
  auto* path = new (std::nothrow) EnginePath;
  if (path == nullptr) return nullptr;
  path->records = std::move(records);
  // The integer flag starts set and is cleared by the first point with a fraction in its low four
  // bits: 32 is 2.0 and keeps it, 24 is 1.5 and clears it. A path without points keeps the flag.
  path->fl = extraFl | PO_ALL_INTEGERS;
  path->cCurves = 0;
  for (const PathRecord& record : path->records) {
    if ((record.flags & PD_BEZIERS) != 0) path->fl |= PO_BEZIERS;
    for (const POINTFIX& point : record.points) {
      if ((point.x & 15) != 0 || (point.y & 15) != 0) path->fl &= ~PO_ALL_INTEGERS;
    }
    path->cCurves += RecordCurves(record);
  }
  Paths().Add(path);
  return path;
}

}  // namespace vq::engine

VQ_EXPORT void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  // Rewinding the cursor lets the same path be enumerated again from its first record.
  if (vq::engine::EnginePath* path = vq::engine::FindPath(ppo)) path->cursor = 0;
}

// The return value says whether more records follow, not whether this call delivered one. The last
// record arrives together with FALSE, so a caller must use ppd before it tests the result; past
// the end ppd is zeroed with a count of 0.
VQ_EXPORT BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  if (ppd == nullptr) return FALSE;
  *ppd = PATHDATA{};
  vq::engine::EnginePath* path = vq::engine::FindPath(ppo);
  if (path == nullptr || path->cursor >= path->records.size()) return FALSE;
  vq::PathRecord& record = path->records[path->cursor++];
  ppd->flags = record.flags;
  ppd->count = static_cast<ULONG>(record.points.size());
  // The points are lent from the path's own storage, so they must not be used after EngDeletePath.
  ppd->pptfx = record.points.empty() ? nullptr : record.points.data();
  return path->cursor < path->records.size() ? TRUE : FALSE;
}

VQ_EXPORT void EngDeletePath(PATHOBJ* ppo) {
  vq::engine::EnginePath* path = vq::engine::FindPath(ppo);
  if (path == nullptr) return;
  // The path leaves the live set before its memory is freed, so no lookup can find it half
  // deleted.
  vq::engine::Paths().Remove(path);
  delete path;
}

namespace vq {

VQ_EXPORT FIX ToFix(double value) {
  const double scaled = std::round(value * 16.0);
  // The negated test also catches NaN, which becomes the minimum. Otherwise 1.5 becomes 24, and
  // values beyond the 32-bit range are clamped, since casting them would be undefined.
  if (!(scaled >= std::numeric_limits<FIX>::min())) return std::numeric_limits<FIX>::min();
  if (scaled > std::numeric_limits<FIX>::max()) return std::numeric_limits<FIX>::max();
  return static_cast<FIX>(scaled);
}

VQ_EXPORT Path MakePath(const std::vector<PathRecord>& records, FLONG extraFl) {
  try {
    return Path(engine::NewPath(records, extraFl));
  } catch (...) {
    return Path();
  }
}

// A move adds no record by itself; the figure appears with its first segment, so several moves in
// a row leave only the last start point.
void PathBuilder::MoveTo(POINTFIX point) {
  if (inFigure_) EndFigure(false);
  start_ = current_ = point;
  hasCurrent_ = true;
}

void PathBuilder::LineTo(POINTFIX point) { Segment(false, {point}); }

void PathBuilder::BezierTo(POINTFIX control1, POINTFIX control2, POINTFIX end) {
  Segment(true, {control1, control2, end});
}

void PathBuilder::CloseFigure() {
  if (inFigure_) EndFigure(true);
  // The current point returns to the figure's start, so a segment drawn next opens a new figure
  // there.
  current_ = start_;
}

const std::vector<PathRecord>& PathBuilder::Records() {
  if (inFigure_) {
    EndFigure(false);
    // Drawing may go on after the records are read: the next segment opens a new figure at the
    // point reached so far.
    start_ = current_;
  }
  return records_;
}

Path PathBuilder::Build(FLONG extraFl) { return MakePath(Records(), extraFl); }

void PathBuilder::EndFigure(bool closed) {
  // Needs at least one record, which holds because inFigure_ is set only after Segment has pushed
  // one.
  records_.back().flags |= PD_ENDSUBPATH | (closed ? PD_CLOSEFIGURE : 0);
  inFigure_ = false;
}

void PathBuilder::Segment(bool bezier, std::initializer_list<POINTFIX> points) {
  // Without a current point the segment's end only becomes the start of the next figure.
  if (!hasCurrent_) {
    MoveTo(*(points.end() - 1));
    return;
  }
  const FLONG kind = bezier ? PD_BEZIERS : 0;
  if (!inFigure_) {
    records_.push_back({PD_BEGINSUBPATH | PD_RESETSTYLE | kind, {start_}});
    inFigure_ = true;
  } else if ((records_.back().flags & PD_BEZIERS) != kind) {
    // A change between lines and curves starts a new record inside the same figure, without
    // repeating the start point. Move A, line B, Bezier C D E gives the records {A, B} and {C, D,
    // E}, which count as 1 + 1 = 2 curves.
    records_.push_back({kind, {}});
  }
  records_.back().points.insert(records_.back().points.end(), points);
  current_ = *(points.end() - 1);
}

}  // namespace vq
