#include "vector/VectorSetup.h"

#include <cstdio>

#include "core/PclOutput.h"
#include "core/RenderPdev.h"
#include "devicecmd/ColourControl.h"
#include "vector/VectorState.h"
#include "vector/VectorWriter.h"
#include "win32/errors.h"

namespace vq {
namespace {

// PCL: palette control ID 1, and a copy of the active palette to it.
constexpr char kCopyActivePalette[] = "\x1b&p1i6C";
// PCL: the picture frame's anchor at the cursor, which the setup has moved to the origin.
constexpr char kAnchorPictureFrame[] = "\x1b*c0T";
constexpr char kInitialize[] = "IN";
constexpr char kTransparencyModeOff[] = "TR0;";
// The scaling points at the upper-left and lower-right corners of the picture frame.
constexpr char kScalingPointsAtFrameCorners[] = "IR0,100,100,0;";
// Point-factor scaling: one user unit is one device pixel, x to the right, y downward. Its
// factors are printed with six decimals, unlike every other real parameter.
constexpr char kScalingPattern[] = "SC0,%f,0,%f,2;";
constexpr std::size_t kScalingBytes = 64;
// Plotter units per inch.
constexpr double kPlotterUnitsPerInch = 1016.0;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::int32_t kPixelPlacementCentred = 1;
// The PDEV's currentRop when the printer's logical operation is not known.
constexpr std::int32_t kNoRopSent = -1;
constexpr float kNoPenWidth = 0.0f;
constexpr float kNoMiterLimit = 0.0f;

template <std::size_t N>
bool WriteText(PDEVOBJ devobj, const char (&text)[N]) {
  return WriteVector(devobj, text, N - 1);
}

// The picture frame starts at the page's origin: the host's cursor goes there first.
bool AnchorPictureFrame(PDEVOBJ devobj) {
  if (!LeaveVectorMode(devobj, false)) return false;
  // The host answers the new position, which for the origin is 0: nothing to check.
  MoveCursorX(devobj, 0, kMoveGraphicsSendX);
  MoveCursorY(devobj, 0, kMoveGraphicsSendY);
  return SendPclCommand(devobj, kAnchorPictureFrame) != 0;
}

bool WriteScaling(PDEVOBJ devobj, int resolution) {
  const double factor = kPlotterUnitsPerInch / resolution;
  char command[kScalingBytes];
  const int length = std::snprintf(command, sizeof command, kScalingPattern, factor, -factor);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof command) return false;
  return WriteVector(devobj, command, static_cast<std::size_t>(length));
}

// "IN;" clears the printer's input window, so the remembered one goes with it; otherwise the
// page's first clip equal to the last one of the page before would not be sent, and drawing
// would go unclipped. It resets the merge control as well, so the remembered logical operation
// is forgotten: one set in PCL before the setup would otherwise keep the next drawing's "MC"
// from going out. It ends a patterned stroke's screen too, so the next solid stroke needs no
// "SV0;" of its own.
bool Initialize(PDEVOBJ devobj, RenderPdev& pdev) {
  if (!WriteVectorCommand(devobj, kInitialize, {})) return false;
  pdev.currentRop = kNoRopSent;
  pdev.vectorStateCaches.currentInputWindow = kNoInputWindow;
  pdev.vectorStateCaches.strokeScreenActive = 0;
  return true;
}

bool DefineDefaultPens(PDEVOBJ devobj, RenderPdev& pdev) {
  if (!SetPenCount(devobj, kDefaultPenCount, true) || !DefinePen(devobj, kWhitePen, kWhite) ||
      !DefinePen(devobj, kBlackPen, kBlack)) {
    return false;
  }
  EmptyPenColourCaches(pdev);
  return true;
}

// Setup requests forget the pens' colours and leave VQ-GL/2, so that the next vector write
// finds the printer in PCL and runs the setup.
void Request(PDEVOBJ devobj, std::int32_t bits) {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  pdev->vectorSetupFlags |= bits;
  EmptyPenColourCaches(*pdev);
  EndVectorMode(devobj);
}

}  // namespace

void RequestDocumentVectorSetup(PDEVOBJ devobj) noexcept {
  Request(devobj, kDocumentVectorSetupPending | kPageVectorSetupPending);
}

void RequestPageVectorSetup(PDEVOBJ devobj) noexcept { Request(devobj, kPageVectorSetupPending); }

bool RunPendingVectorSetup(PDEVOBJ devobj) noexcept {
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return pdev->vectorSetupFlags == 0 || SetupVectorState(devobj);
}

bool SetupVectorState(PDEVOBJ devobj) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // Checked before anything is written or consumed: the scaling and every length divide by it.
  const int resolution = VectorResolution(devobj);
  if (resolution == 0) return false;
  const std::int32_t pending = pdev->vectorSetupFlags;
  pdev->vectorSetupFlags = 0;

  const bool documentStart = (pending & kDocumentVectorSetupPending) != 0;
  return WritePclBytes(devobj, kCopyActivePalette, sizeof kCopyActivePalette - 1) &&
         SelectPalette(devobj, kVectorPalette) && (!documentStart || AnchorPictureFrame(devobj)) &&
         EnterVectorMode(devobj, true) && Initialize(devobj, *pdev) &&
         WriteText(devobj, kTransparencyModeOff) &&
         WriteText(devobj, kScalingPointsAtFrameCorners) && WriteScaling(devobj, resolution) &&
         SetPenWidth(devobj, kNoPenWidth, true) && SetSolidLineType(devobj, true) &&
         SetLineJoin(devobj, kLineJoinMitered, true) && SetLineCap(devobj, kLineCapButt, true) &&
         SetMiterLimit(devobj, kNoMiterLimit, true) && DefineDefaultPens(devobj, *pdev) &&
         SetPixelPlacement(devobj, kPixelPlacementCentred, true) && SetSolidFill(devobj, true);
}

}  // namespace vq
