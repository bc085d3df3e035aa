// Brushes: solid colours, hatches and patterns. A hatch or pattern brush is realized by the
// driver the first time someone asks for its realization; the memory the driver asks for
// belongs to the brush and goes with it.
#include <memory>
#include <new>
#include <string>

#include "ddi/builders.h"
#include "ddi/driverfns.h"
#include "ddi/internal.h"

namespace vq::engine {
namespace {

// More than any realization of a pattern could need; a larger request is refused.
constexpr ULONG kMaxRealizationBytes = 64u << 20;

// Extends the BRUSHOBJ that drivers see, so one pointer serves both sides. The blocks own the
// memory handed to the driver, and pvRbrush, once set by a realization, points into one of them.
struct EngineBrush : BRUSHOBJ {
  BrushKind kind = BrushKind::Solid;
  ULONG foreground = 0;
  ULONG background = 0;
  ULONG hatch = HS_DDI_MAX;
  Surface pattern;
  std::vector<std::unique_ptr<BYTE[]>> blocks;
  BYTE* lastBlock = nullptr;
  bool realizing = false;
  bool realizeAsked = false;  // the driver answered once; its answer stands
};

// The set is allocated once and never destroyed, so brushes freed during static destruction can
// still be removed from it.
LiveSet<EngineBrush>& Brushes() {
  static auto* brushes = new LiveSet<EngineBrush>;
  return *brushes;
}

// Membership in the live set is what justifies the downcast; a BRUSHOBJ made elsewhere has no
// EngineBrush fields behind it and yields null.
EngineBrush* FindBrush(BRUSHOBJ* brush) {
  if (brush == nullptr || !Brushes().Contains(brush)) return nullptr;
  return static_cast<EngineBrush*>(brush);
}

Brush NewBrush(BrushKind kind, ULONG colour) {
  auto* brush = new (std::nothrow) EngineBrush;
  if (brush == nullptr) return Brush();
  brush->kind = kind;
  // 0xFFFFFFFF tells a driver that the brush is not a solid colour and needs a realization.
  brush->iSolidColor = kind == BrushKind::Solid ? colour : 0xFFFFFFFF;
  brush->pvRbrush = nullptr;
  brush->flColorType = 0;
  brush->foreground = colour;
  Brushes().Add(brush);
  return Brush(brush);
}

}  // namespace

size_t LiveBrushes() { return Brushes().Size(); }

}  // namespace vq::engine

using vq::engine::EngineBrush;

// Returns the cached realization or asks the driver for one. The driver's hook calls
// BRUSHOBJ_pvAllocRbrush while it runs, and the last block it obtained becomes the realization.
// Without a hook, pattern or translation the result is null, but realizeAsked stays false, so a
// later call tries again.
VQ_EXPORT PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  EngineBrush* brush = vq::engine::FindBrush(pbo);
  if (brush == nullptr) return pbo != nullptr ? pbo->pvRbrush : nullptr;
  if (brush->pvRbrush != nullptr) return brush->pvRbrush;
  if (brush->kind == vq::BrushKind::Solid || brush->realizeAsked || brush->realizing) {
    return nullptr;
  }
  auto realize = reinterpret_cast<PFN_DrvRealizeBrush>(vq::FindDriverHook(INDEX_DrvRealizeBrush));
  if (realize == nullptr || !brush->pattern) return nullptr;
  // A hatch pattern has one bit per pixel, with 0 for the lines, so table entry 0 must be the
  // foreground and entry 1 the background.
  vq::Xlate xlate = brush->kind == vq::BrushKind::Hatch
                        ? vq::engine::MakeTableXlate({brush->foreground, brush->background})
                        : vq::MakeXlateForBitmap(brush->pattern.get());
  if (!xlate) return nullptr;
  const size_t blocksBefore = brush->blocks.size();
  // Cleared so that a block allocated before this call cannot pass for the driver's answer.
  brush->lastBlock = nullptr;
  // A driver that asks for the same brush's realization from inside its hook gets null instead of
  // recursing.
  brush->realizing = true;
  const BOOL result = realize(brush, vq::engine::DeviceSurface(), brush->pattern.get(), nullptr,
                              xlate.get(), brush->hatch);
  brush->realizing = false;
  brush->realizeAsked = true;
  vq::engine::Notify("RealizeBrush result " + std::to_string(result));
  if (result != FALSE && brush->lastBlock != nullptr) {
    brush->pvRbrush = brush->lastBlock;
  } else {
    // A refused realization keeps none of the memory asked for on its way.
    brush->blocks.resize(blocksBefore);
  }
  return brush->pvRbrush;
}

// Gives the driver zero-filled memory owned by the brush; it is not freed separately. When called
// several times during one realization, the earlier blocks stay alive but only the last becomes
// pvRbrush.
VQ_EXPORT PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  EngineBrush* brush = vq::engine::FindBrush(pbo);
  if (brush == nullptr || cj == 0 || cj > vq::engine::kMaxRealizationBytes) return nullptr;
  BYTE* block = new (std::nothrow) BYTE[cj]();
  if (block == nullptr) return nullptr;
  // Until emplace_back succeeds nothing owns the block, so a failed growth of the vector must free
  // it here. Catching also keeps the exception from reaching the driver.
  try {
    brush->blocks.emplace_back(block);
  } catch (...) {
    delete[] block;
    return nullptr;
  }
  brush->lastBlock = block;
  return block;
}

VQ_EXPORT ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  return pbo == nullptr ? 0xFFFFFFFF : pbo->iSolidColor;
}

namespace vq {

// Builds each row with the line pixels as 1 bits and then inverts it. For HS_CROSS, row 4 is 0xFF
// and becomes 0x00, while the other rows are 0x08 and become 0xF7.
VQ_EXPORT std::array<BYTE, 8> HatchRows(ULONG style) {
  std::array<BYTE, 8> rows{};
  // The lines are the 0 bits; the horizontal line is row 4 and the vertical one column 4.
  for (int y = 0; y < 8; ++y) {
    const BYTE fdiagonal = static_cast<BYTE>(0x80 >> y);  // down from the top left
    const BYTE bdiagonal = static_cast<BYTE>(0x01 << y);  // up from the bottom left
    const BYTE horizontal = y == 4 ? 0xFF : 0x00;
    const BYTE vertical = 0x08;
    BYTE lines = 0;
    switch (style) {
      case HS_HORIZONTAL:
        lines = horizontal;
        break;
      case HS_VERTICAL:
        lines = vertical;
        break;
      case HS_FDIAGONAL:
        lines = fdiagonal;
        break;
      case HS_BDIAGONAL:
        lines = bdiagonal;
        break;
      case HS_CROSS:
        lines = horizontal | vertical;
        break;
      case HS_DIAGCROSS:
        lines = fdiagonal | bdiagonal;
        break;
      default:
        // Returns before the inversion, so an unknown style gives zeros and not 0xFF rows.
        return std::array<BYTE, 8>{};
    }
    rows[y] = static_cast<BYTE>(~lines);
  }
  return rows;
}

VQ_EXPORT Brush MakeSolidBrush(ULONG colour) { return engine::NewBrush(BrushKind::Solid, colour); }

VQ_EXPORT Brush MakeHatchBrush(ULONG style, ULONG foreground, ULONG background) {
  if (style >= HS_DDI_MAX) return Brush();
  try {
    const std::array<BYTE, 8> rows = HatchRows(style);
    std::vector<std::vector<BYTE>> bitmapRows;
    for (BYTE row : rows) bitmapRows.push_back({row});
    // The pattern is made before the brush, so a failure here leaves no half-filled brush behind.
    // One byte holds the eight pixels of a row.
    Surface pattern = MakeBitmap(8, 8, BMF_1BPP, bitmapRows, false, {foreground, background});
    if (!pattern) return Brush();
    Brush brush = engine::NewBrush(BrushKind::Hatch, foreground);
    if (!brush) return Brush();
    auto* engineBrush = static_cast<EngineBrush*>(brush.get());
    engineBrush->background = background;
    engineBrush->hatch = style;
    engineBrush->pattern = std::move(pattern);
    return brush;
  } catch (...) {
    return Brush();
  }
}

// Takes over the bitmap: it is freed with the brush, or on return if the brush cannot be made.
VQ_EXPORT Brush MakePatternBrush(Surface pattern) {
  if (!pattern) return Brush();
  Brush brush = engine::NewBrush(BrushKind::Pattern, 0);
  if (!brush) return Brush();
  auto* engineBrush = static_cast<EngineBrush*>(brush.get());
  engineBrush->foreground = 0;
  engineBrush->pattern = std::move(pattern);
  return brush;
}

// The pattern pointer is borrowed and is good only while the brush lives. On failure info is left
// untouched.
VQ_EXPORT bool LookupBrush(BRUSHOBJ* pbo, BrushInfo* info) {
  EngineBrush* brush = engine::FindBrush(pbo);
  if (brush == nullptr || info == nullptr) return false;
  info->kind = brush->kind;
  info->colour = brush->foreground;
  info->background = brush->background;
  info->hatch = brush->hatch;
  info->pattern = brush->pattern.get();
  return true;
}

// Ignores null and brushes not in the live set. Deleting through EngineBrush also frees the
// pattern and the blocks, so a realization pointer the driver still holds is dead afterwards.
VQ_EXPORT void DeleteBrush(BRUSHOBJ* pbo) {
  EngineBrush* brush = engine::FindBrush(pbo);
  if (brush == nullptr) return;
  engine::Brushes().Remove(brush);
  delete brush;
}

}  // namespace vq
