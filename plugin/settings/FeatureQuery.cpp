#include "settings/FeatureQuery.h"

#include "core/HostServices.h"
#include "core/RenderPdev.h"
#include "core/TextCompare.h"
#include "win32/text.h"

namespace vq {
namespace {

// Keywords are ASCII; other characters compare as they are.

bool EqualExactly(PCWSTR a, PCWSTR b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The feature name as the host reads it: 8-bit text in the system code page, cut to 255
// bytes. Answers false for a name that cannot be converted.
bool NarrowFeatureName(PCWSTR feature, char (&name)[kFeatureOptionUnits]) {
  constexpr int kRoom = static_cast<int>(kFeatureOptionUnits) - 1;
  int units = static_cast<int>(WideLength(feature, kRoom));
  // A multi-byte code page may need more bytes than units; drop characters until it fits.
  for (; units > 0; --units) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, feature, units, name, kRoom, nullptr, nullptr);
    if (bytes > 0) {
      name[bytes] = 0;
      return true;
    }
  }
  name[0] = 0;
  return false;
}

}  // namespace

bool QueryFeatureOption(PDEVOBJ devobj, PCWSTR feature,
                        WCHAR (&option)[kFeatureOptionUnits]) noexcept {
  option[0] = 0;
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || pdev->driverServices == nullptr || feature == nullptr) return false;

  char name[kFeatureOptionUnits];
  if (!NarrowFeatureName(feature, name)) return false;
  char keyword[kFeatureOptionUnits];
  if (!GetDriverSetting(devobj, name, keyword, sizeof keyword) || keyword[0] == 0) return false;

  const int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, keyword, -1, option,
                                        static_cast<int>(kFeatureOptionUnits));
  if (units <= 0) {
    option[0] = 0;
    return false;
  }
  option[kFeatureOptionUnits - 1] = 0;
  return true;
}

bool FeatureOptionIs(PDEVOBJ devobj, PCWSTR feature, PCWSTR keyword) noexcept {
  WCHAR option[kFeatureOptionUnits];
  return keyword != nullptr && QueryFeatureOption(devobj, feature, option) &&
         KeywordIs(option, keyword);
}

bool KeywordIs(PCWSTR option, PCWSTR keyword) noexcept {
  return option != nullptr && keyword != nullptr &&
         EqualsIgnoringCase(std::u16string_view(option), std::u16string_view(keyword));
}

bool LookupFeatureOption(PDEVOBJ devobj, PCWSTR feature, const PCWSTR* table, size_t count,
                         std::int32_t* index) noexcept {
  if (index == nullptr) return false;
  *index = 0;
  // A name that long is no feature of the printer description; the host is not bothered.
  if (feature == nullptr || WideLength(feature, kFeatureOptionUnits) >= kFeatureOptionUnits ||
      devobj == nullptr || devobj->pOEMDM == nullptr || table == nullptr) {
    return false;
  }
  WCHAR option[kFeatureOptionUnits];
  if (!QueryFeatureOption(devobj, feature, option)) return false;
  for (size_t i = 0; i < count; ++i) {
    if (table[i] != nullptr && EqualExactly(option, table[i])) {
      *index = static_cast<std::int32_t>(i);
      return true;
    }
  }
  return false;
}

}  // namespace vq
