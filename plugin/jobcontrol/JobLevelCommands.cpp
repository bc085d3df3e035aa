#include "jobcontrol/JobLevelCommands.h"

#include "core/HostServices.h"
#include "core/RenderPdev.h"
#include "fonts/Watermarks.h"
#include "settings/FeatureQuery.h"
#include "win32/strsafe.h"

namespace vq {
namespace {

constexpr size_t kPjlPieceSize = 1000;
constexpr char kLineEnd[] = "\r\n";
// The printer's PJL parser takes the multi-page line only when it ends with a line feed alone.
constexpr char kLineFeed[] = "\n";
// Paper at least this wide (tenths of a millimetre) is what the width sensor is there to check.
constexpr SHORT kSensorPaperWidth = 2160;

// Builds a line from its pieces in a zeroed PJL buffer and hands it to the host in one write.
void WriteLine(PDEVOBJ devobj, const char* first, const char* second, const char* end) {
  char line[kPjlPieceSize] = {};
  StringCchCatA(line, sizeof line, first);
  StringCchCatA(line, sizeof line, second);
  StringCchCatA(line, sizeof line, end);
  size_t length = 0;
  StringCchLengthA(line, sizeof line, &length);
  if (length != 0) WriteSpoolViaServices(devobj, line, static_cast<DWORD>(length));
}

// Two- and six-up sheets lay their logical pages across the sheet, so the content runs the
// other way round from the paper.
bool CrossLayout(int pagesPerSheet) { return pagesPerSheet == 2 || pagesPerSheet == 6; }

}  // namespace

void WriteManualDuplex(PDEVOBJ devobj) noexcept {
  if (PdevOf(devobj) == nullptr) return;
  WriteLine(devobj, "@PJL SET MANUALDUPLEX=ON", "", kLineEnd);
}

void WriteContentOrientation(PDEVOBJ devobj) noexcept {
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr || devobj->pPublicDM == nullptr) return;
  const DEVMODEW* publicDevmode = devobj->pPublicDM;
  const bool cross = CrossLayout(EffectivePagesPerSheet(pdev, devobj->pOEMDM, publicDevmode));
  const char* value = "";
  if (publicDevmode->dmOrientation == DMORIENT_PORTRAIT) {
    value = cross ? "LANDSCAPE" : "PORTRAIT";
  } else if (publicDevmode->dmOrientation == DMORIENT_LANDSCAPE) {
    value = cross ? "PORTRAIT" : "LANDSCAPE";
  }
  WriteLine(devobj, "@PJL SET CONTENTORIENTATION=", value, kLineEnd);
}

void WriteMultiPage(PDEVOBJ devobj) noexcept {
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) return;
  WriteLine(devobj, "@PJL SET MULTIPAGE=", pdev->multiPageSetting != 0 ? "TRUE" : "FALSE",
            kLineFeed);
}

void WriteMediaWidthSensor(PDEVOBJ devobj) noexcept {
  if (PdevOf(devobj) == nullptr || devobj->pPublicDM == nullptr) return;
  WCHAR option[kFeatureOptionUnits];
  if (!QueryFeatureOption(devobj, u"VQMediaWidthSensor", option)) return;
  const bool on =
      KeywordIs(option, u"True") && devobj->pPublicDM->dmPaperWidth >= kSensorPaperWidth;
  WriteLine(devobj, "@PJL MEDIAWIDTHSENSOR=", on ? "ON" : "OFF", kLineEnd);
}

}  // namespace vq
