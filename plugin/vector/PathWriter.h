// GDI paths as VQ-GL/2: a filled path becomes a polygon built in polygon mode, filled and
// edged; a stroked path becomes pen-up and pen-down moves with Bezier segments.
#pragma once

#include <cstdint>

#include "unidrv/printoem.h"
#include "vector/PaintSpec.h"
#include "vector/VectorText.h"

namespace vq {

// A 28.4 coordinate as whole device pixels, halves rounded up: 8 -> 1, 7 -> 0, -8 -> 0.
constexpr std::int32_t RoundFix(FIX v) { return ((v >> 3) + 1) >> 1; }

// The records of one path for one DrawPath, however many times it is drawn. The first four
// passes re-enumerate the engine's path; from the fifth on a private copy is read, made once.
// A copy that cannot be made (a record without points, no memory) is not tried again: the
// passes go back to the engine's enumeration, which yields the same records.
class PathRecordSource {
 public:
  explicit PathRecordSource(PATHOBJ* path) noexcept : path_(path) {}
  ~PathRecordSource() { Finish(); }
  PathRecordSource(const PathRecordSource&) = delete;
  PathRecordSource& operator=(const PathRecordSource&) = delete;

  void StartPass() noexcept;
  // The next record; true while more follow. After the last one a record of no points.
  bool Next(PATHDATA* record) noexcept;
  // Frees the copy; the next pass starts from the engine again.
  void Finish() noexcept;

  bool copyMade() const noexcept { return first_ != nullptr; }
  int passes() const noexcept { return passes_; }

 private:
  struct Node {
    FLONG flags;
    ULONG count;
    POINTFIX* points;
    Node* next;
  };
  static constexpr int kEnginePasses = 4;
  bool MakeCopy() noexcept;
  void FreeCopy() noexcept;

  PATHOBJ* path_;
  int passes_ = 0;
  Node* first_ = nullptr;
  Node* cursor_ = nullptr;
  bool copyFailed_ = false;
};

struct PathPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PathPoint&) const = default;
};

// The path converter; its two variants say what each step of a path writes.
class PathWriter {
 public:
  PathWriter(PDEVOBJ devobj, PATHOBJ* path, const PaintSpec* stroke,
             const PaintSpec* fill) noexcept;
  virtual ~PathWriter() = default;
  PathWriter(const PathWriter&) = delete;
  PathWriter& operator=(const PathWriter&) = delete;

  // Draws the whole path once; false for a record without points. The path then ends there:
  // what was read before it is drawn (a polygon closed, filled and edged), so that no command
  // or mode is left open on the printer.
  bool Draw() noexcept;
  // The same inside the input window of the rectangle.
  bool DrawInRectangle(const RECTL& rect) noexcept;
  PathRecordSource& source() noexcept { return source_; }

 protected:
  virtual void BeginPath() = 0;
  virtual void StartFirstFigure() = 0;
  virtual void StartNextFigure() = 0;
  virtual void AddLinePoint(unsigned flags) = 0;
  virtual void AddBezierPoint(unsigned flags) = 0;
  virtual void EndSubpath() = 0;
  virtual void EndPath() = 0;
  virtual void FinishPath() = 0;
  // Ends a path cut short by a record without points, after at least one record.
  virtual void EndTruncatedPath() = 0;

  static bool Painted(const PaintSpec* spec) { return spec != nullptr && spec->kind != kPaintNone; }
  // "PD" before the first point of a run, the point with 0 written as 1, ";" after the last.
  void PenDownPoint(PathPoint p, unsigned flags) noexcept;
  // "PD;BZ" before the first point of a curve, the point as it is, ";" after the last.
  void BezierPoint(PathPoint p, unsigned flags) noexcept;

  PDEVOBJ devobj_;
  const PaintSpec* stroke_;
  const PaintSpec* fill_;
  PathPoint figureStart_;
  PathPoint pathStart_;
  PathPoint recordStart_;
  PathPoint current_;
  FLONG recordFlags_ = 0;
  bool previousEnded_ = false;
  bool done_ = false;
  VectorText text_;

 private:
  PathRecordSource source_;
};

// A fill given: polygon mode, then the fill and the edge.
class PolygonPathWriter final : public PathWriter {
 public:
  using PathWriter::PathWriter;

 private:
  void BeginPath() override;
  void StartFirstFigure() override;
  void StartNextFigure() override;
  void AddLinePoint(unsigned flags) override;
  void AddBezierPoint(unsigned flags) override;
  void EndSubpath() override;
  void EndPath() override;
  void FinishPath() override;
  void EndTruncatedPath() override;
};

// No fill: the outline drawn with the stroke's pen.
class StrokePathWriter final : public PathWriter {
 public:
  using PathWriter::PathWriter;

 private:
  void BeginPath() override;
  void StartFirstFigure() override;
  void StartNextFigure() override;
  void AddLinePoint(unsigned flags) override;
  void AddBezierPoint(unsigned flags) override;
  void EndSubpath() override;
  void EndPath() override;
  void FinishPath() override;
  void EndTruncatedPath() override;
};

// Draws the path with a polygon writer when a fill is given, else a stroke writer; under the
// complex clip that SetupClip remembered, once per clip rectangle inside its window. True.
bool DrawPath(PDEVOBJ devobj, PATHOBJ* path, const PaintSpec* stroke,
              const PaintSpec* fill) noexcept;

// "PU<left>,<top>;RR<width>,<height>ER" with mitered joins and no miter limit, filled with
// whatever the caller selected. False for a rectangle whose sides do not fit 32 bits.
bool DrawRectangle(PDEVOBJ devobj, const RECTL& rect) noexcept;

}  // namespace vq
