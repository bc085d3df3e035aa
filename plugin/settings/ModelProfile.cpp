/*
 * Brings the private devmode into line with the printer description and the print queue. The four
 * profile fields are looked up in keyword tables and kept once non-zero, while the installed
 * options and the print path are worked out again on each call.
 */
#include "settings/ModelProfile.h"

#include <cstdint>

#include "core/RenderPdev.h"
#include "settings/FeatureQuery.h"
#include "settings/KeywordTables.h"
#include "settings/PrintPath.h"
#include "settings/RenderDevmode.h"

namespace vq {
namespace {

// A profile field is filled from its feature only while it is still empty: once a value is
// stored, the settings user interface owns it.
template <size_t offset, size_t count>
void FillOnce(PDEVOBJ devobj, PCWSTR feature, const PCWSTR (&table)[count]) {
  void* record = devobj->pOEMDM;
  // Zero means empty: VQRN310 stores 2 and the host is not asked again, but a keyword at position
  // 0, such as MODEL_NOT_NEEDED, leaves the field open for the next call.
  if (DevmodeInt32<offset>(record) != 0) return;
  std::int32_t index = 0;
  if (LookupFeatureOption(devobj, feature, table, &index)) SetDevmodeInt32<offset>(record, index);
}

bool OptionIsOneOf(const WCHAR* option, PCWSTR first, PCWSTR second) {
  return KeywordIs(option, first) || KeywordIs(option, second);
}

}  // namespace

void ReadModelProfile(PDEVOBJ devobj) noexcept {
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || pdev->driverServices == nullptr || devobj->pOEMDM == nullptr) return;
  void* record = devobj->pOEMDM;

  FillOnce<devmode::kPrinterCode>(devobj, u"VQPrinterCode", kModelKeywords);
  FillOnce<devmode::kColorMode>(devobj, u"VQColorMode", kColourModeKeywords);
  FillOnce<devmode::kPdlType>(devobj, u"VQPDLType", kPdlKeywords);
  FillOnce<devmode::kMaxResolution>(devobj, u"VQMaxResolution", kResolutionKeywords);

  WCHAR option[kFeatureOptionUnits];
  const bool retention = QueryFeatureOption(devobj, u"JobRetention", option) &&
                         OptionIsOneOf(option, u"INSTALLED", u"TRUE");
  // Written on every call, so a missing option resets an earlier 1 to 0.
  SetDevmodeInt32<devmode::kJobRetentionInstalled>(record, retention ? 1 : 0);

  // Unlike job retention, a missing option keeps the stored setting here.
  if (QueryFeatureOption(devobj, u"TTAsBitmapsSetting", option)) {
    SetDevmodeInt32<devmode::kTtAsBitmapsSetting>(record,
                                                  KeywordIs(option, u"TTModeBitmap") ? 1 : 2);
  }

  ClassifyPrintPath(devobj);

  // Without a manual-duplex option installed, a stored manual-duplex choice cannot be honoured.
  if (!QueryFeatureOption(devobj, u"ManualDuplex", option) ||
      OptionIsOneOf(option, u"NOTINSTALLED", u"FALSE")) {
    // ApplyMediaDuplexLimits and ApplyFormDuplexLimits switch to manual duplex only while
    // kManualDuplexCleared is 1, so zeroing both fields also keeps them from turning it back on.
    SetDevmodeInt32<devmode::kManualDuplexSetting>(record, 0);
    SetDevmodeInt32<devmode::kManualDuplexCleared>(record, 0);
  }
}

}  // namespace vq
