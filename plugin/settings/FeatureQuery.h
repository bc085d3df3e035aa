// Printer-feature queries: the option keyword the printer description selects for a
// feature, asked of the host by name.
#pragma once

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

// The position of the feature's option in a keyword table, compared exactly; false, with
// `index` untouched, when the feature has no option or the table does not hold it.
bool LookupFeatureOption(PDEVOBJ devobj, PCWSTR feature, const PCWSTR* table, size_t count,
                         std::int32_t* index) noexcept;

}  // namespace vq
