#include "settings/SettingsSnapshot.h"

#include <cstdint>

#include "settings/PrinterData.h"
#include "settings/RenderDevmode.h"

namespace vq {
namespace {

using devmode_bytes::Load16;
using devmode_bytes::Load32;
using devmode_bytes::Store16;
using devmode_bytes::Store32;

// A run of 32-bit devmode values copied in order to consecutive record slots.
struct DevmodeRun {
  size_t recordOffset;
  size_t devmodeOffset;
  size_t count;
};

constexpr DevmodeRun kDevmodeRuns[] = {
    {0, devmode::kPdlType, 1},
    {4, devmode::kUi1824, 1},
    {8, devmode::kUi1828, 1},
    {12, devmode::kRotateBy180, 1},
    {16, devmode::kSinglePageLayout, 1},
    {20, devmode::kResizeToOtherPaper, 4},  // 1796, 1800, 1804, 1808
    {44, devmode::kWatermarkEnabled, 1},
    {48, devmode::kWatermarkSelectedPagesOnly, 1},
    {1592, devmode::kWatermarkAngle, 8},  // 1752 to 1780
    {1624, devmode::kUi3052, 4},
    {1640, devmode::kUi3080, 4},
    {1672, devmode::kManualDuplexSetting, 1},
    {1676, devmode::kManualDuplexSetSelect, 1},
    {1680, devmode::kBackSideFlip, 1},
    {1684, devmode::kUi1872, 1},
    {1688, devmode::kManualDuplexSetSelect2, 1},
    {1704, devmode::kUi1864, 2},  // 1864, 1868
    {1756, devmode::kUi5296, devmode::kUi5296Count},
    {1884, devmode::kUi5396, 4},  // 5396 to 5408
    {1900, devmode::kUi5432, 1},
    {1908, devmode::kUi3620, 2},  // 3620, 3624
    {1920, devmode::kUi5440, 1},
};

constexpr bool RunsInside() {
  for (const DevmodeRun& run : kDevmodeRuns) {
    if (run.recordOffset + 4 * run.count > kSettingsSnapshotSize) return false;
    if (run.devmodeOffset + 4 * run.count > kRenderDevmodeSize) return false;
  }
  return true;
}
static_assert(RunsInside(), "a snapshot value lies outside its record");

// The three texts of the settings user interface, each in a slot of 256 units.
struct TextSlot {
  size_t recordOffset;
  size_t devmodeOffset;
};
constexpr TextSlot kTextSlots[] = {
    {56, devmode::kUi216},
    {568, devmode::kWatermarkText},
    {1080, devmode::kWatermarkFontName},
};
static_assert(kTextSlots[2].recordOffset + 2 * devmode::kTextUnits == 1592);

// Fixed values of the record.
constexpr size_t kReservedZeroOffset = 1668;
constexpr size_t kReservedMinusOneOffset = 1736;
constexpr size_t kPaperSourceChangedOffset = 1904;

// PDEV values and where the record carries them.
struct PdevSlot {
  size_t recordOffset;
  std::int32_t RenderPdev::*field;
};
constexpr PdevSlot kPdevSlots[] = {
    {36, &RenderPdev::customRangeMaxWidth},
    {40, &RenderPdev::customRangeMaxLength},
    {1656, &RenderPdev::autoDuplexScaling},
    {1660, &RenderPdev::emulateKestrixMargins},
    {1664, &RenderPdev::symmetricMargins},
    {1692, &RenderPdev::manualDuplexNotOddFirst},
    {1696, &RenderPdev::manualDuplexModal},
    {1700, &RenderPdev::mapManualFeedToTray1},
    {1712, &RenderPdev::outputOrderReverseForDuplex},
    {1716, &RenderPdev::deviceIsMopier},
    {1724, &RenderPdev::smartDuplexSinglePageJob},
    {1728, &RenderPdev::smartDuplexOddPageJob},
    {1748, &RenderPdev::posterPrinting},
    {1752, &RenderPdev::posterOption},
    {1916, &RenderPdev::alternateLetterhead},
    {1924, &RenderPdev::simplexNoManualDuplex},
    {1928, &RenderPdev::speedMechAvailable},
};

constexpr bool SlotsInside() {
  for (const PdevSlot& slot : kPdevSlots) {
    if (slot.recordOffset + 4 > kSettingsSnapshotSize) return false;
  }
  return true;
}
static_assert(SlotsInside(), "a snapshot value lies outside its record");

// Copies a text field as the bounded copy does: at most 255 units and a NUL; the slot's units
// behind the NUL keep what the caller's buffer held.
void CopyTextSlot(BYTE* out, const std::uint8_t* in) {
  size_t i = 0;
  for (; i + 1 < devmode::kTextUnits; ++i) {
    const std::uint16_t unit = Load16(in + 2 * i);
    if (unit == 0) break;
    Store16(out + 2 * i, unit);
  }
  Store16(out + 2 * i, 0);
}

// Whether the job asks for a paper source other than the one its first settings named, which
// the print processor must then select itself.
bool PaperSourceChanged(const void* dm) {
  if (DevmodeInt32<devmode::kUi3052>(dm) == 0) return false;
  if (DevmodeInt32<devmode::kSinglePageLayout>(dm) != 0) return false;
  return DevmodeInt32<devmode::kUi5396>(dm) != DevmodeInt32<devmode::kUi3044>(dm) ||
         DevmodeInt32<devmode::kUi5400>(dm) != DevmodeInt32<devmode::kUi3048>(dm);
}

}  // namespace

void FillSettingsSnapshot(RenderPdev* pdev, void* privateDevmode, const DEVMODEW* publicDevmode,
                          HANDLE printer, BYTE* output) noexcept {
  if (pdev == nullptr || privateDevmode == nullptr || output == nullptr) return;
  // The paper and media may turn a duplex job into a manual-duplex one, and the paper may rule
  // out alternate letterhead mode; the snapshot reports the settings after that.
  if (publicDevmode != nullptr) {
    ApplyFormDuplexLimits(pdev, privateDevmode, publicDevmode, printer);
    ApplyMediaDuplexLimits(pdev, privateDevmode, publicDevmode, printer);
    ApplyLetterheadFormLimits(pdev, publicDevmode, printer);
  }

  const auto* dm = static_cast<const std::uint8_t*>(privateDevmode);
  for (const DevmodeRun& run : kDevmodeRuns) {
    for (size_t i = 0; i < run.count; ++i) {
      Store32(output + run.recordOffset + 4 * i, Load32(dm + run.devmodeOffset + 4 * i));
    }
  }
  for (const TextSlot& slot : kTextSlots) {
    CopyTextSlot(output + slot.recordOffset, dm + slot.devmodeOffset);
  }
  for (const PdevSlot& slot : kPdevSlots) {
    Store32(output + slot.recordOffset, static_cast<std::uint32_t>(pdev->*slot.field));
  }
  Store32(output + kReservedZeroOffset, 0);
  Store32(output + kReservedMinusOneOffset, 0xFFFFFFFFu);
  Store32(output + kPaperSourceChangedOffset, PaperSourceChanged(privateDevmode) ? 1 : 0);
}

void FillGeometryRecord(const RenderPdev* pdev, BYTE* output) noexcept {
  if (pdev == nullptr || output == nullptr) return;
  const std::int32_t values[] = {pdev->printableWidth,
                                 pdev->printableHeight,
                                 pdev->marginX,
                                 pdev->marginY,
                                 pdev->hostOffsetX,
                                 pdev->hostOffsetY,
                                 pdev->bitmapWatermarkUsed};
  static_assert(sizeof values == kGeometryRecordSize);
  for (size_t i = 0; i < std::size(values); ++i) {
    Store32(output + 4 * i, static_cast<std::uint32_t>(values[i]));
  }
}

}  // namespace vq
