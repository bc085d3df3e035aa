#include "settings/DeviceContextSettings.h"

#include <algorithm>
#include <cstdint>

#include "core/RenderPdev.h"
#include "settings/FeatureQuery.h"
#include "settings/PageGeometry.h"
#include "settings/PrinterData.h"
#include "settings/RenderDevmode.h"

namespace vq {
namespace {

constexpr char16_t kTrue[] = u"TRUE";
constexpr char16_t kFalse[] = u"FALSE";
constexpr char16_t kInstalled[] = u"INSTALLED";
constexpr char16_t kNotInstalled[] = u"NOTINSTALLED";

// Bits of the private devmode's renderFlags that the settings user interface sets.
constexpr std::uint32_t kRenderFlagGreyHalftone = 0x00080000;
constexpr std::uint32_t kRenderFlagManyColours = 0x00001000;

constexpr ULONG kGreyHalftoneBitsPerPixel = 8;
constexpr ULONG kFewestColours = 256;

// The print-processor mode in which the driver's own print processor spools the job.
constexpr std::int32_t kOwnPrintProcessorSpools = 3;

std::int32_t Flag(bool value) { return value ? 1 : 0; }

bool HasOption(PDEVOBJ devobj, PCWSTR feature) {
  WCHAR option[kFeatureOptionUnits];
  return QueryFeatureOption(devobj, feature, option);
}

// A decimal number at the start of `text`: an optional sign and digits up to the first other
// character; 0 without digits. Values beyond 32 bits stop at the nearest bound.
std::int32_t LeadingNumber(const WCHAR* text) {
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  std::int64_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = value * 10 + (*text - u'0');
    if (value > INT32_MAX) value = std::int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<std::int32_t>(value);
}

// The largest custom paper as "width_length" in thousandths of a millimetre. Runs of
// underscores separate like one, and leading ones are skipped; a missing length is 0.
void ReadCustomRange(PDEVOBJ devobj, RenderPdev& pdev) {
  WCHAR option[kFeatureOptionUnits];
  if (!QueryFeatureOption(devobj, u"ActualCustomRange", option)) return;
  std::int32_t* targets[] = {&pdev.customRangeMaxWidth, &pdev.customRangeMaxLength};
  WCHAR* at = option;
  for (std::int32_t* target : targets) {
    while (*at == u'_') ++at;
    *target = *at != 0 ? LeadingNumber(at) : 0;
    while (*at != 0 && *at != u'_') ++at;
  }
}

void ReadManualDuplexSettings(PDEVOBJ devobj, RenderPdev& pdev) {
  pdev.useInitialOrientation = 1;
  pdev.mapManualFeedToTray1 = Flag(FeatureOptionIs(devobj, u"VQMapManualFeedToTray1", kTrue));
  pdev.manualDuplexModal = Flag(FeatureOptionIs(devobj, u"VQManualDuplexDialogModel", u"Modal"));
  pdev.manualDuplexNotOddFirst =
      Flag(!FeatureOptionIs(devobj, u"VQManualDuplexPageOrder", u"OddPagesFirst"));
  WCHAR rotate[kFeatureOptionUnits];
  if (QueryFeatureOption(devobj, u"VQManualDuplexPageRotate", rotate)) {
    pdev.manualDuplexRotate = Flag(KeywordIs(rotate, u"UserRotate"));
  } else {
    pdev.manualDuplexRotate = Flag(!HasOption(devobj, u"VQOrientRotate180"));
  }
}

void ResetJobState(const DEVMODEW& publicDevmode, RenderPdev& pdev) {
  pdev.orientationForDuplex = publicDevmode.dmOrientation;
  pdev.manualDuplexActive = 0;
  pdev.deviceIsMopier = 0;
  pdev.storageRequestShown = 0;
  pdev.pjlUserName[0] = 0;
  pdev.pjlJobName[0] = 0;
  pdev.documentName[0] = 0;
}

void AdjustColourDepth(const void* privateDevmode, GDIINFO& gdi) {
  const std::uint32_t renderFlags = DevmodeUInt32<devmode::kRenderFlags>(privateDevmode);
  const bool grey = DevmodeInt32<devmode::kColorMode>(privateDevmode) == kColorModeMonochrome ||
                    DevmodeInt32<devmode::kGrayscale>(privateDevmode) == 1;
  if ((renderFlags & kRenderFlagGreyHalftone) != 0 && grey) {
    gdi.flHTFlags |= HT_FLAG_ADDITIVE_PRIMS;
    gdi.cBitsPixel = kGreyHalftoneBitsPerPixel;
  }
}

void AdjustColourCount(const void* privateDevmode, GDIINFO& gdi) {
  const std::uint32_t renderFlags = DevmodeUInt32<devmode::kRenderFlags>(privateDevmode);
  if ((renderFlags & kRenderFlagManyColours) == 0) return;
  if (gdi.ulNumColors < kFewestColours) gdi.ulNumColors = kFewestColours;
  // A count that is a multiple of 65536 reads as 0 to callers that keep 16 bits of it.
  if ((gdi.ulNumColors & 0xFFFF) == 0) --gdi.ulNumColors;
}

void ReadLetterhead(PDEVOBJ devobj, RenderPdev& pdev) {
  pdev.alternateLetterhead = Flag(FeatureOptionIs(devobj, u"AlternateLetterHead", kTrue));
  WCHAR duplexUnit[kFeatureOptionUnits];
  if (!QueryFeatureOption(devobj, u"DuplexUnit", duplexUnit)) return;
  // Alternate letterhead turns the back sides, which takes the duplex unit and the driver's
  // own print processor.
  const bool noDuplexUnit = KeywordIs(duplexUnit, kFalse) || KeywordIs(duplexUnit, kNotInstalled);
  if (noDuplexUnit ||
      DevmodeInt32<devmode::kPrintProcessorMode>(devobj->pOEMDM) != kOwnPrintProcessorSpools) {
    pdev.alternateLetterhead = 0;
  }
}

// The paper fits the mopier when it is within the custom range, and the printer is not known
// to lack the mopier.
bool MopierTestPasses(PDEVOBJ devobj, const RenderPdev& pdev) {
  const DEVMODEW& publicDevmode = *devobj->pPublicDM;
  if (publicDevmode.dmPaperWidth > pdev.customRangeMaxWidth / 100 ||
      publicDevmode.dmPaperLength > pdev.customRangeMaxLength / 100) {
    return false;
  }
  WCHAR mopier[kFeatureOptionUnits];
  if (!QueryFeatureOption(devobj, u"DeviceIsMopier", mopier)) return true;
  return !KeywordIs(mopier, kNotInstalled) && !KeywordIs(mopier, kFalse);
}

void ApplyRawSpooling(PDEVOBJ devobj, const RenderPdev& pdev, DEVINFO* devInfo) {
  if (devInfo == nullptr || !FeatureOptionIs(devobj, u"VQEnableRAWSpooling", kTrue)) return;
  // Without journaling the job reaches the printer as the driver renders it.
  if (DevmodeInt32<devmode::kRawSpoolRequested>(devobj->pOEMDM) != 0 &&
      MopierTestPasses(devobj, pdev)) {
    devInfo->flGraphicsCaps |= GCAPS_DONTJOURNAL;
  } else {
    devInfo->flGraphicsCaps &= ~GCAPS_DONTJOURNAL;
  }
}

}  // namespace

void CaptureDeviceContextSettings(PDEVOBJ devobj, GDIINFO* gdiInfo, DEVINFO* devInfo) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || gdiInfo == nullptr || devobj->pPublicDM == nullptr ||
      devobj->pOEMDM == nullptr) {
    return;
  }
  const DEVMODEW& publicDevmode = *devobj->pPublicDM;
  const void* privateDevmode = devobj->pOEMDM;

  pdev->outputOrderReverseForDuplex =
      Flag(FeatureOptionIs(devobj, u"VQOutputOrderReverseForDuplex", kTrue));

  AdjustPageGeometry(devobj, gdiInfo);

  if (HasOption(devobj, u"VQBorderLessPhoto") &&
      IsBorderlessForm(publicDevmode.dmFormName, CCHFORMNAME)) {
    gdiInfo->ptlPhysOffset = {0, 0};
    gdiInfo->ulHorzRes = static_cast<ULONG>(std::max<LONG>(gdiInfo->szlPhysSize.cx, 0));
    gdiInfo->ulVertRes = static_cast<ULONG>(std::max<LONG>(gdiInfo->szlPhysSize.cy, 0));
  }

  ReadCustomRange(devobj, *pdev);
  ReadManualDuplexSettings(devobj, *pdev);
  ResetJobState(publicDevmode, *pdev);
  AdjustColourDepth(privateDevmode, *gdiInfo);

  pdev->deviceIsMopier = Flag(FeatureOptionIs(devobj, u"DeviceIsMopier", kInstalled) ||
                              FeatureOptionIs(devobj, u"DeviceIsMopier", kTrue));

  AdjustColourCount(privateDevmode, *gdiInfo);

  pdev->smartDuplexSinglePageJob =
      Flag(FeatureOptionIs(devobj, u"VQSmartDuplexSinglePageJob", kTrue));
  pdev->smartDuplexOddPageJob = Flag(FeatureOptionIs(devobj, u"VQSmartDuplexOddPageJob", kTrue));
  pdev->shiftMarginsForRotate180 =
      Flag(FeatureOptionIs(devobj, u"VQShiftMarginsForOrientRotate180", kTrue));

  ReadLetterhead(devobj, *pdev);

  pdev->multiPageSetting = 0;
  pdev->pageModeFlag = 0;
  pdev->speedMechAvailable = Flag(HasOption(devobj, u"VQSpeedMech"));
  pdev->simplexNoManualDuplex =
      Flag(publicDevmode.dmDuplex == DMDUP_SIMPLEX &&
           DevmodeInt32<devmode::kManualDuplexSetting>(privateDevmode) == 0);

  ApplyRawSpooling(devobj, *pdev, devInfo);
}

}  // namespace vq
