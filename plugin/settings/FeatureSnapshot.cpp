/*
 * Turns printer feature options into numbers in the PDEV: a switch becomes 0 or 1, a table keyword
 * its position in the table.
 */
#include "settings/FeatureSnapshot.h"

#include <cstdint>

#include "core/RenderPdev.h"
#include "settings/FeatureQuery.h"
#include "settings/KeywordTables.h"

namespace vq {
namespace {

// 1 when the feature reads `keyword`, 0 for any other option; a feature without option
// leaves the flag. True when the feature reads the keyword.
bool ReadFlag(PDEVOBJ devobj, PCWSTR feature, PCWSTR keyword, std::int32_t& flag) {
  WCHAR option[kFeatureOptionUnits];
  if (!QueryFeatureOption(devobj, feature, option)) return false;
  flag = KeywordIs(option, keyword) ? 1 : 0;
  return flag == 1;
}

template <size_t count>
void ReadIndex(PDEVOBJ devobj, PCWSTR feature, const PCWSTR (&table)[count], std::int32_t& field) {
  // The lookup zeroes its output on a miss, so it gets a local; handing it `field` would wipe the
  // value already there.
  std::int32_t index = 0;
  if (LookupFeatureOption(devobj, feature, table, &index)) field = index;
}

}  // namespace

void ReadFeatureSnapshot(PDEVOBJ devobj) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr) return;

  ReadFlag(devobj, u"TextAsBlack", u"TRUE", pdev->textAsBlack);
  ReadIndex(devobj, u"VQJobAccounting", kJobAccountingKeywords, pdev->jobAccountingMode);
  ReadIndex(devobj, u"VQPJLEncoding", kPjlEncodingKeywords, pdev->pjlEncoding);
  ReadFlag(devobj, u"GraphicsMode", u"VQGL2MODE", pdev->vectorEnabled);

  // A missing option answers false even when posterPrinting already holds 1, and posterOption then
  // keeps its value. POSTER_4 stores 2; 0 means POSTER_2, not "none".
  if (ReadFlag(devobj, u"VQPosterPrinting", u"TRUE", pdev->posterPrinting)) {
    ReadIndex(devobj, u"VQPosterPrintingOption", kPosterKeywords, pdev->posterOption);
  }
}

}  // namespace vq
