/*
 * Decides whether a page must be turned by 180 degrees and sends the matching PCL orientation
 * command. WriteOrientation takes portrait or landscape from the public devmode, asks
 * ReverseOrientationNeeded about the half turn, records the orientation in the PDEV and writes the
 * command to the spool. The half turn comes from the stapling option in ordinary jobs and from the
 * back-side rules in manual duplex.
 */
#include "devicecmd/Orientation.h"

#include "core/HostServices.h"
#include "core/RenderPdev.h"
#include "fonts/Watermarks.h"
#include "settings/FeatureQuery.h"
#include "settings/RenderDevmode.h"
#include "win32/strsafe.h"

namespace vq {
namespace {

constexpr size_t kCommandBytes = 256;

// Two- and six-up sheets are the layouts whose logical pages lie across the sheet, so a
// stapled landscape job or a flipped back side of them comes out the other way round.
bool CrossLayout(int pagesPerSheet) { return pagesPerSheet == 2 || pagesPerSheet == 6; }

// A failed query counts as not stapled.
bool StapledJob(PDEVOBJ devobj) {
  WCHAR option[kFeatureOptionUnits];
  return QueryFeatureOption(devobj, u"Stapling", option) && !KeywordIs(option, u"NONE");
}

// The back sides of manual duplex, for the orientation the job began with.
bool BackSideReversed(const RenderPdev* pdev, const void* devmode, int pagesPerSheet) {
  if (pdev->useInitialOrientation == 0) return false;
  const bool flip = DevmodeInt32<devmode::kBackSideFlip>(devmode) != 0;
  const std::int16_t initial = pdev->orientationForDuplex;
  bool reversed = false;
  // With one page per sheet, a portrait start gives true without the flip and false with it; two
  // or six pages swap these answers. A landscape start gives the opposite of portrait.
  if ((initial == DMORIENT_PORTRAIT && !flip) || (initial == DMORIENT_LANDSCAPE && flip)) {
    reversed = !CrossLayout(pagesPerSheet);
  } else if ((initial == DMORIENT_PORTRAIT && flip) || (initial == DMORIENT_LANDSCAPE && !flip)) {
    reversed = CrossLayout(pagesPerSheet);
  } else {
    return false;
  }
  if (pagesPerSheet == 2 && DevmodeInt32<devmode::kSinglePageLayout>(devmode) != 0) return false;
  return reversed;
}

}  // namespace

bool ReverseOrientationNeeded(PDEVOBJ devobj) noexcept {
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr || devobj->pPublicDM == nullptr) return false;
  const void* devmode = devobj->pOEMDM;
  const DEVMODEW* publicDevmode = devobj->pPublicDM;

  const int pagesPerSheet = EffectivePagesPerSheet(pdev, devmode, publicDevmode);
  // Either source is enough, and stapling is then not consulted.
  const bool manualDuplex =
      DevmodeInt32<devmode::kManualDuplexSetting>(devmode) == 1 || pdev->manualDuplexActive == 1;
  bool reversed = false;
  if (!manualDuplex) {
    reversed = StapledJob(devobj) && publicDevmode->dmOrientation == DMORIENT_LANDSCAPE &&
               CrossLayout(pagesPerSheet);
  } else {
    reversed = BackSideReversed(pdev, devmode, pagesPerSheet);
  }

  if (publicDevmode->dmOrientation != DMORIENT_PORTRAIT &&
      publicDevmode->dmOrientation != DMORIENT_LANDSCAPE) {
    return false;
  }
  // The rotation setting inverts the result, so a page already reversed comes back upright.
  return DevmodeInt32<devmode::kRotateBy180>(devmode) != 0 ? !reversed : reversed;
}

void WriteOrientation(PDEVOBJ devobj) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr || devobj->pPublicDM == nullptr) return;
  const SHORT orientation = devobj->pPublicDM->dmOrientation;

  char command[kCommandBytes] = {};
  if (orientation == DMORIENT_PORTRAIT || orientation == DMORIENT_LANDSCAPE) {
    const bool reversed = ReverseOrientationNeeded(devobj);
    // PCL numbers the orientations portrait, landscape, reverse portrait, reverse landscape.
    const int code = (orientation == DMORIENT_LANDSCAPE ? 1 : 0) + (reversed ? 2 : 0);
    // Reversed landscape gives 1 + 2 = 3, sent as "\x1b&l3o".
    StringCchPrintfA(command, sizeof command, "\x1b&l%do", code);
  }
  // Recorded even when the orientation is neither portrait nor landscape and the command stays
  // empty.
  pdev->orientation = orientation;
  size_t length = 0;
  StringCchLengthA(command, sizeof command, &length);
  WriteSpoolViaProcs(devobj, command, static_cast<DWORD>(length));
}

}  // namespace vq
