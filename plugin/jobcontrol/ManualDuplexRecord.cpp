#include "jobcontrol/ManualDuplexRecord.h"

#include <cstdint>
#include <cstring>

#include "fonts/Watermarks.h"
#include "settings/RenderDevmode.h"

namespace vq {
namespace {

constexpr size_t kValuesPerTable = 8;
constexpr size_t kTableCount = 3;
static_assert(kValuesPerTable * kTableCount == devmode::kManualDuplexDialogValuesCount);
static_assert(2 * kTableCount == mdrecord::kDialogValueCount);
static_assert(DevmodeFieldInside<devmode::kManualDuplexDialogValues,
                                 4 * devmode::kManualDuplexDialogValuesCount>());

bool CrossLayout(int pagesPerSheet) { return pagesPerSheet == 2 || pagesPerSheet == 6; }

bool ManualDuplexInEffect(const RenderPdev& pdev, const void* privateDevmode) {
  return DevmodeInt32<devmode::kManualDuplexSetting>(privateDevmode) == 1 ||
         pdev.manualDuplexActive == 1;
}

}  // namespace

bool BackSideRotation(const RenderPdev& pdev, const void* privateDevmode) noexcept {
  if (privateDevmode == nullptr) return false;
  // The answer matters only while manual duplex is in effect, and then a single-page layout
  // never shrinks the sheet to one page; the public devmode's duplex mode does not come into
  // it.
  const int pages = EffectivePagesPerSheet(&pdev, privateDevmode, nullptr);
  if (pages == 2 && DevmodeInt32<devmode::kSinglePageLayout>(privateDevmode) != 0) return false;
  const bool flip = DevmodeInt32<devmode::kBackSideFlip>(privateDevmode) != 0;
  switch (pdev.orientationForDuplex) {
    case DMORIENT_PORTRAIT:
      return flip == CrossLayout(pages);
    case DMORIENT_LANDSCAPE:
      return flip != CrossLayout(pages);
    default:
      return false;
  }
}

void FillManualDuplexRecordTail(BYTE* record, bool rotation, const RenderPdev& pdev,
                                const void* privateDevmode) noexcept {
  if (record == nullptr) return;
  BYTE* tail = record + kManualDuplexRecordTail;
  std::memset(tail, 0, mdrecord::kTailBytes);
  if (privateDevmode == nullptr || !ManualDuplexInEffect(pdev, privateDevmode)) return;

  devmode_bytes::Store32(record + mdrecord::kManualDuplexFlag, 1);
  devmode_bytes::Store32(record + mdrecord::kModal,
                         static_cast<std::uint32_t>(pdev.manualDuplexModal));
  devmode_bytes::Store32(record + mdrecord::kNotOddFirst,
                         static_cast<std::uint32_t>(pdev.manualDuplexNotOddFirst));

  const bool alternate = DevmodeInt32<devmode::kManualDuplexSetSelect>(privateDevmode) == 1 ||
                         DevmodeInt32<devmode::kManualDuplexSetSelect2>(privateDevmode) != 0;
  // Each table holds the pair for plain back sides, then for turned ones, first of the usual
  // set and then of the alternate set.
  const size_t pair = (alternate ? 4 : 0) + (rotation ? 2 : 0);
  const auto* tables =
      static_cast<const std::uint8_t*>(privateDevmode) + devmode::kManualDuplexDialogValues;
  BYTE* out = record + mdrecord::kDialogValues;
  for (size_t table = 0; table < kTableCount; ++table) {
    for (size_t i = 0; i < 2; ++i) {
      const size_t index = table * kValuesPerTable + pair + i;
      devmode_bytes::Store32(out, devmode_bytes::Load32(tables + 4 * index));
      out += 4;
    }
  }
}

}  // namespace vq
