// Printer-feature queries: the option keyword the printer description selects for a
// feature, asked of the host by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unidrv/printoem.h"

namespace vq {

// An option keyword holds at most 255 characters and its NUL.
inline constexpr size_t kFeatureOptionUnits = 256;

// The selected option of `feature` into `option` (emptied first). False, "no option", when
// the host has no answer, an empty answer, or the device object has no PDEV with the host's
// services.
bool QueryFeatureOption(PDEVOBJ devobj, PCWSTR feature,
                        WCHAR (&option)[kFeatureOptionUnits]) noexcept;

// True when `feature` has an option equal to `keyword`, ignoring letter case.
bool FeatureOptionIs(PDEVOBJ devobj, PCWSTR feature, PCWSTR keyword) noexcept;

// True when two keywords are equal, ignoring the letter case of A to Z; the comparison a
// feature's option gets against a fixed keyword.
bool KeywordIs(PCWSTR option, PCWSTR keyword) noexcept;

// The position of the feature's option in a keyword table, compared exactly, letter case
// included. False, with `index` set to 0, when the feature has no option, when no entry of the
// table matches it, and, without asking the host, for a feature name of 256 characters or
// more or a device object without its private devmode.
bool LookupFeatureOption(PDEVOBJ devobj, PCWSTR feature, const PCWSTR* table, size_t count,
                         std::int32_t* index) noexcept;

template <std::size_t count>
bool LookupFeatureOption(PDEVOBJ devobj, PCWSTR feature, const PCWSTR (&table)[count],
                         std::int32_t* index) noexcept {
  return LookupFeatureOption(devobj, feature, table, count, index);
}

}  // namespace vq
