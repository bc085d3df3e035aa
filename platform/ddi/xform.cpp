// Transforms, each with a 32-bit reference that an escape record can carry; references are
// counted up and never reused, so a stale one resolves to nothing.
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "ddi/builders.h"
#include "ddi/internal.h"

namespace vq::engine {
namespace {

// Callers hold the XFORMOBJ base; the matrix and the reference are reached by looking its address
// up in the table.
struct EngineTransform : XFORMOBJ {
  XFORML matrix{};
  ULONG reference = 0;
};

// byReference owns the transforms and references leads from an object's address to its number. An
// entry must be in both or in neither, because FindTransform uses at() on the second step.
struct TransformTable {
  std::mutex lock;
  std::map<ULONG, std::unique_ptr<EngineTransform>> byReference;
  std::map<const XFORMOBJ*, ULONG> references;
  ULONG next = 1;
};

TransformTable& Transforms() {
  static auto* table = new TransformTable;
  return *table;
}

// The search goes by address alone, so null or an unknown pointer gives null without being read.
// The result stays valid until DeleteTransform.
EngineTransform* FindTransform(XFORMOBJ* transform) {
  TransformTable& table = Transforms();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.references.find(transform);
  return found == table.references.end() ? nullptr : table.byReference.at(found->second).get();
}

// The tests run from the most general kind down, so a scale that also has an offset answers
// GX_SCALE, and GX_OFFSET means that the offset is all there is. The comparisons are exact: a
// factor of 0.9999 is a scale.
ULONG Kind(const XFORML& m) {
  if (m.eM12 != 0 || m.eM21 != 0) return GX_GENERAL;
  if (m.eM11 != 1 || m.eM22 != 1) return GX_SCALE;
  if (m.eDx != 0 || m.eDy != 0) return GX_OFFSET;
  return GX_IDENTITY;
}

// One coordinate rounded to the nearest whole unit; false when it does not fit 32 bits.
bool Round(double value, LONG* out) {
  const double rounded = std::round(value);
  // Written as a negated range test so that NaN fails as well. It must come before the cast, which
  // is undefined for values outside the range.
  if (!(rounded >= std::numeric_limits<LONG>::min() &&
        rounded <= std::numeric_limits<LONG>::max())) {
    return false;
  }
  *out = static_cast<LONG>(rounded);
  return true;
}

}  // namespace

size_t LiveTransforms() {
  TransformTable& table = Transforms();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.byReference.size();
}

}  // namespace vq::engine

VQ_EXPORT ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
  vq::engine::EngineTransform* transform = vq::engine::FindTransform(pxo);
  if (transform == nullptr) return DDI_ERROR;
  // The matrix is optional; a caller may pass null to learn only the kind.
  if (pxform != nullptr) *pxform = transform->matrix;
  return vq::engine::Kind(transform->matrix);
}

// Maps cPoints points through the matrix or its inverse. Null buffers are accepted only for a
// count of zero, which succeeds without touching them, though an inverse mode still needs an
// invertible matrix.
VQ_EXPORT BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn,
                                    PVOID pvOut) {
  vq::engine::EngineTransform* transform = vq::engine::FindTransform(pxo);
  if (transform == nullptr || iMode > XF_INV_FXTOL || (cPoints > 0 && (!pvIn || !pvOut))) {
    return FALSE;
  }
  const XFORML& m = transform->matrix;
  double m11 = m.eM11, m12 = m.eM12, m21 = m.eM21, m22 = m.eM22, dx = m.eDx, dy = m.eDy;
  const bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
  if (inverse) {
    const double det = m11 * m22 - m12 * m21;
    // A zero determinant means the matrix flattens the plane and has no inverse.
    if (det == 0 || !std::isfinite(det)) return FALSE;
    const double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
    // The inverse offset is the old offset taken through the inverted matrix and negated. With a
    // scale of 2 and dx 10, x 10 maps to 30; the inverse has i11 0.5 and idx -5, so 30 maps back
    // to 15 - 5 = 10.
    const double idx = -(dx * i11 + dy * i21), idy = -(dx * i12 + dy * i22);
    m11 = i11, m12 = i12, m21 = i21, m22 = i22, dx = idx, dy = idy;
  }
  // Points in and out are pairs of LONGs (POINTL and POINTFIX alike); FX scales by 16.
  const double inScale = iMode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
  // The factor is applied before rounding, so the fraction survives in the 28.4 result: 3 under a
  // scale of 1.5 gives 4.5, stored as 72, not as a rounded 5.
  const double outScale = iMode == XF_LTOFX ? 16.0 : 1.0;
  const auto* in = static_cast<const POINTL*>(pvIn);
  auto* out = static_cast<POINTL*>(pvOut);
  for (ULONG i = 0; i < cPoints; ++i) {
    const double x = in[i].x * inScale, y = in[i].y * inScale;
    // Both coordinates are computed before the point is stored, so pvIn and pvOut may be the same
    // array. When a coordinate does not fit, the points before it have already been written.
    POINTL result{};
    if (!vq::engine::Round((m11 * x + m21 * y + dx) * outScale, &result.x) ||
        !vq::engine::Round((m12 * x + m22 * y + dy) * outScale, &result.y)) {
      return FALSE;
    }
    out[i] = result;
  }
  return TRUE;
}

namespace vq {

VQ_EXPORT Transform MakeTransform(const XFORML& matrix) {
  try {
    auto transform = std::make_unique<engine::EngineTransform>();
    transform->ulReserved = 0;
    transform->matrix = matrix;
    engine::TransformTable& table = engine::Transforms();
    std::lock_guard<std::mutex> guard(table.lock);
    // The counter reaches 0 only by wrapping round. Zero must stay unused because
    // TransformReference returns it for an unknown transform.
    if (table.next == 0) return Transform();  // every reference handed out
    transform->reference = table.next++;
    // The plain pointer is taken now because the move into the table leaves the unique_ptr empty.
    XFORMOBJ* object = transform.get();
    table.references[object] = transform->reference;
    table.byReference[transform->reference] = std::move(transform);
    return Transform(object);
  } catch (...) {
    return Transform();
  }
}

VQ_EXPORT ULONG TransformReference(XFORMOBJ* transform) {
  engine::EngineTransform* found = engine::FindTransform(transform);
  return found == nullptr ? 0 : found->reference;
}

// The table keeps ownership of the result. Reference 0 resolves to null, since numbering starts at
// 1.
VQ_EXPORT XFORMOBJ* ResolveTransformReference(ULONG reference) {
  engine::TransformTable& table = engine::Transforms();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.byReference.find(reference);
  return found == table.byReference.end() ? nullptr : found->second.get();
}

VQ_EXPORT void DeleteTransform(XFORMOBJ* transform) {
  // Declared before the guard, so it is destroyed after it, and the transform is freed once the
  // mutex is released.
  std::unique_ptr<engine::EngineTransform> doomed;
  engine::TransformTable& table = engine::Transforms();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.references.find(transform);
  if (found == table.references.end()) return;
  // The reference is read from the first entry before either one is erased; an unknown or null
  // transform has already returned above.
  auto entry = table.byReference.find(found->second);
  doomed = std::move(entry->second);
  table.byReference.erase(entry);
  table.references.erase(found);
}

}  // namespace vq
