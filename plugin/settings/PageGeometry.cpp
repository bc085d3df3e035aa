#include "settings/PageGeometry.h"

#include <algorithm>
#include <cstdint>

#include "core/RenderPdev.h"
#include "settings/FeatureQuery.h"
#include "settings/RenderDevmode.h"
#include "settings/XmlConfig.h"

namespace vq {
namespace {

constexpr char16_t kTrue[] = u"TRUE";

// Device pixels of a sheet fit in 32 bits; sums of them are taken wider and brought back
// within range so that no odd host value can wrap.
std::int32_t Clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// What is left of `extent` between two margins of `margin`; never less than nothing.
std::int32_t Between(std::int64_t extent, std::int64_t margin) {
  return Clamp32(std::max<std::int64_t>(extent - 2 * margin, 0));
}

// An emulated offset that lies further in than the host's moves the printable area in by the
// difference; the far side gives up as much, so that the area stays centred and the margin
// becomes offset + (offset - host offset). It never shrinks below the margin it had.
std::int32_t CentredMargin(LONG offset, std::int32_t hostOffset, std::int32_t margin) {
  const std::int64_t widened =
      offset > hostOffset ? 2 * std::int64_t{offset} - hostOffset : std::int64_t{margin};
  return Clamp32(std::max<std::int64_t>(widened, margin));
}

}  // namespace

void AdjustPageGeometry(PDEVOBJ devobj, GDIINFO* gdiInfo) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || gdiInfo == nullptr || devobj->pPublicDM == nullptr ||
      devobj->pOEMDM == nullptr) {
    return;
  }
  GDIINFO& gdi = *gdiInfo;
  const DEVMODEW& publicDevmode = *devobj->pPublicDM;

  pdev->hostOffsetX = pdev->marginX = gdi.ptlPhysOffset.x;
  pdev->hostOffsetY = pdev->marginY = gdi.ptlPhysOffset.y;
  pdev->printableWidth = Clamp32(gdi.ulHorzRes);
  pdev->printableHeight = Clamp32(gdi.ulVertRes);

  const bool emulate = FeatureOptionIs(devobj, u"VQEmulateKestrixMargins", kTrue);
  pdev->emulateKestrixMargins = emulate ? 1 : 0;

  const bool simplex = publicDevmode.dmDuplex == DMDUP_SIMPLEX &&
                       DevmodeInt32<devmode::kManualDuplexSetting>(devobj->pOEMDM) == 0;
  if (simplex) {
    pdev->symmetricMargins = FeatureOptionIs(devobj, u"VQSymmetricMargins", kTrue) ? 1 : 0;
    pdev->autoDuplexScaling = 0;
  } else {
    WCHAR option[kFeatureOptionUnits];
    if (!QueryFeatureOption(devobj, u"VQAutoDuplexScaling", option)) {
      pdev->autoDuplexScaling = 0;
    } else {
      pdev->autoDuplexScaling = KeywordIs(option, kTrue) && !emulate ? 1 : 2;
    }
  }
  if (!emulate && pdev->autoDuplexScaling != 1) return;

  const std::int64_t physWidth = gdi.szlPhysSize.cx;
  const std::int64_t physHeight = gdi.szlPhysSize.cy;
  const std::int64_t rightMargin = physWidth - gdi.ulHorzRes - gdi.ptlPhysOffset.x;
  const std::int64_t bottomMargin = physHeight - gdi.ulVertRes - gdi.ptlPhysOffset.y;
  pdev->marginX = Clamp32(std::max<std::int64_t>(gdi.ptlPhysOffset.x, rightMargin));
  pdev->marginY = Clamp32(std::max<std::int64_t>(gdi.ptlPhysOffset.y, bottomMargin));

  if (emulate) {
    WCHAR fileName[kFeatureOptionUnits];
    const bool fromFile = QueryFeatureOption(devobj, u"VQXMLFileUsed", fileName) &&
                          ReadXmlPaperMargins(devobj, &publicDevmode, gdiInfo, fileName);
    if (!fromFile) gdi.ptlPhysOffset = {0, 0};
  }

  pdev->marginX = CentredMargin(gdi.ptlPhysOffset.x, pdev->hostOffsetX, pdev->marginX);
  pdev->marginY = CentredMargin(gdi.ptlPhysOffset.y, pdev->hostOffsetY, pdev->marginY);
  pdev->printableWidth = Between(physWidth, pdev->marginX);
  pdev->printableHeight = Between(physHeight, pdev->marginY);

  if (emulate) {
    gdi.ulHorzRes = static_cast<ULONG>(Between(physWidth, gdi.ptlPhysOffset.x));
    gdi.ulVertRes = static_cast<ULONG>(Between(physHeight, gdi.ptlPhysOffset.y));
  }
}

}  // namespace vq
