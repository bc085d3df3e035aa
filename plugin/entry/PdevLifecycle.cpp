/*
 * Creates, fills, hands over and releases the render PDEV that hangs off a device object's
 * pdevOEM. EnablePdev allocates and attaches it, reads the model and feature settings, then passes
 * control to EnablePdevWorker, which captures the host's hooks, rewrites the device description
 * for colour jobs and records the job's starting state. ResetPdev carries job state from an old
 * PDEV to a new one that is already enabled, and DisablePdev ends the life of one. The PDEV owns
 * its palette and colour-tag list, so every failure after the attachment goes through the same
 * release as DisablePdev.
 */
#include "entry/PdevLifecycle.h"
#include "entry/HookTable.h"

#include <new>

#include "core/CallScope.h"
#include "ddi/engine.h"
#include "devicecmd/ColourTags.h"
#include "settings/DeviceContextSettings.h"
#include "settings/FeatureSnapshot.h"
#include "settings/ModelProfile.h"
#include "settings/RenderDevmode.h"
#include "win32/errors.h"
#include "win32/heap.h"
#include "win32/strsafe.h"

namespace vq {
namespace {

// What a colour device context can do once the plug-in draws it.
constexpr FLONG kColourGraphicsCaps =
    GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE |
    GCAPS_COLOR_DITHER | GCAPS_HORIZSTRIKE | GCAPS_VERTSTRIKE | GCAPS_OPAQUERECT |
    GCAPS_SCREENPRECISION | GCAPS_FONT_RASTERIZER | GCAPS_NUKEFONTS;
// Pins the combined bits, so a changed flag definition stops the build.
static_assert(kColourGraphicsCaps == 0xE00001FF);

constexpr std::int32_t kPaletteModeRgb = 4;
constexpr std::int32_t kPaletteModeIndexed = 1;

// Releases the PDEV attached to the device object with everything it owns. The caller's
// last error survives, so a failure is still reported as what it was.
void ReleasePdev(PDEVOBJ devobj) {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) return;
  const DWORD error = GetLastError();
  if (pdev->devicePalette != nullptr) EngDeletePalette(pdev->devicePalette);
  pdev->devicePalette = nullptr;
  FreeColourTagList(pdev->colourTagList);
  pdev->colourTagList = nullptr;
  // The block is freed without running a destructor, so whatever the PDEV owns has to be released
  // above this line.
  LocalFree(pdev);
  // With the pointer cleared, a second release finds no PDEV and returns early.
  devobj->pdevOEM = nullptr;
  SetLastError(error);
}

RenderPdev* Abandon(PDEVOBJ devobj) {
  ReleasePdev(devobj);
  // Set after the release, because ReleasePdev puts the previous error back.
  SetLastError(ERROR_INVALID_DATA);
  return nullptr;
}

// Keeps the host's own function for every position of the hook table; the host's table is
// read up to its own count only.
void CaptureHostHooks(RenderPdev& pdev, const DRVENABLEDATA* hostFunctions) {
  if (hostFunctions == nullptr || hostFunctions->pdrvfn == nullptr) return;
  for (size_t position = 0; position < kHookCount; ++position) {
    for (ULONG i = 0; i < hostFunctions->c; ++i) {
      // hostHooks is indexed by position in hookTable, not by iFunc. The first match in the host's
      // table wins; a position the host does not offer keeps the value it had.
      if (hostFunctions->pdrvfn[i].iFunc == hookTable[position].iFunc) {
        pdev.hostHooks[position] = hostFunctions->pdrvfn[i].pfn;
        break;
      }
    }
  }
}

// Expects a freshly enabled PDEV: the palette and list pointers are overwritten without being
// freed. vectorEnabled must already be settled, since it decides the palette mode here.
void SetUpColourState(PDEVOBJ devobj, RenderPdev& pdev, DEVINFO& devInfo) {
  pdev.currentRop = -1;
  pdev.currentRenderMode = -1;
  pdev.currentColourSetting = -1;
  pdev.inVectorMode = 0;
  pdev.currentColourContext = 255;
  // The job's reset leaves the printer transparent, which is not what an image needs: the modes
  // are unknown until the first command sets them.
  pdev.currentSourceTransparency = -1;
  pdev.currentPatternTransparency = -1;

  // Replaces the host's capability flags instead of adding to them.
  devInfo.flGraphicsCaps = kColourGraphicsCaps;
  devInfo.cxDither = 0;
  devInfo.cyDither = 0;
  devInfo.iDitherFormat = BMF_24BPP;

  if (pdev.vectorEnabled != 0) {
    // Brush colours then travel as RGB values rather than indices.
    pdev.devicePalette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    // If the palette could not be created, the host's default palette stays in place.
    if (pdev.devicePalette != nullptr) devInfo.hpalDefault = pdev.devicePalette;
    pdev.devicePaletteMode = kPaletteModeRgb;
  } else {
    pdev.devicePalette = nullptr;
    pdev.devicePaletteMode = kPaletteModeIndexed;
  }

  // The list has to be empty before ReadColourTags, which appends its nodes to it.
  pdev.colourTagsLoaded = 0;
  pdev.lastColourTag[0] = 0;
  pdev.colourTagList = nullptr;
  pdev.bitmapWatermarkUsed = 0;
  ReadColourTags(devobj);
}

// Both arrays must have the same size, or the call does not compile. The copy always ends in a
// NUL, so text filling the source to its last unit loses that unit.
template <size_t units>
void CopyText(WCHAR (&to)[units], const WCHAR (&from)[units]) {
  StringCchCopyNW(to, units, from, units);
}

// Walks both lists in step and stops at the shorter: with three source nodes and two targets, two
// are copied. Only strings are copied, never links, so each PDEV keeps and frees its own nodes.
void CopyColourTagStrings(const ColourTagNode* from, ColourTagNode* to) {
  for (; from != nullptr && to != nullptr; from = from->next, to = to->next) {
    CopyText(to->objectType, from->objectType);
    CopyText(to->tagKind, from->tagKind);
    CopyText(to->optionKeyword, from->optionKeyword);
    CopyText(to->commandText, from->commandText);
  }
}

}  // namespace

RenderPdev* EnablePdev(PDEVOBJ devobj, IPrintOemDriverUni* services, PWSTR printerName,
                       ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
                       ULONG devInfoSize, DEVINFO* devInfo, DRVENABLEDATA* hostFunctions) noexcept {
  CallScope scope;
  if (devobj == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  void* block = LocalAlloc(LPTR, sizeof(RenderPdev));
  if (block == nullptr) return nullptr;
  RenderPdev* pdev = new (block) RenderPdev{};
  // Attached before the checks below, because Abandon finds the PDEV through the device object.
  devobj->pdevOEM = pdev;
  if (devobj->pOEMDM == nullptr || services == nullptr) return Abandon(devobj);
  pdev->driverServices = services;

  // Both readers receive only the device object, so the PDEV must be attached by now.
  ReadModelProfile(devobj);
  ReadFeatureSnapshot(devobj);
  return EnablePdevWorker(devobj, printerName, patternCount, patterns, gdiInfoSize, gdiInfo,
                          devInfoSize, devInfo, hostFunctions);
}

// Any failure after the PDEV is found also frees it, so a caller must not use its pointer after a
// null result.
RenderPdev* EnablePdevWorker(PDEVOBJ devobj, PWSTR, ULONG, HSURF*, ULONG gdiInfoSize,
                             GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                             DRVENABLEDATA* hostFunctions) noexcept {
  CallScope scope;
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  CaptureHostHooks(*pdev, hostFunctions);

  // The device description is written below; a missing or short one is refused rather than
  // written past.
  if (devobj->pOEMDM == nullptr || gdiInfo == nullptr || gdiInfoSize < sizeof(GDIINFO) ||
      devInfo == nullptr || devInfoSize < sizeof(DEVINFO)) {
    return Abandon(devobj);
  }
  // For any other colour mode the host's DEVINFO is not touched by this step.
  if (DevmodeInt32<devmode::kColorMode>(devobj->pOEMDM) == kColorModeColour) {
    SetUpColourState(devobj, *pdev, *devInfo);
  }
  // Abandon also releases the palette and tags that the colour setup may just have made.
  if (devobj->pPublicDM == nullptr) return Abandon(devobj);

  pdev->orientation = devobj->pPublicDM->dmOrientation;
  pdev->jobDatatype = 0;
  pdev->jobId = 0;
  // While either range is zero, WriteCustomPaper sends nothing.
  pdev->customRangeMaxWidth = 0;
  pdev->customRangeMaxLength = 0;
  CaptureDeviceContextSettings(devobj, gdiInfo, devInfo);
  return pdev;
}

// Copies values, not ownership: the palette, host hooks, services pointer and list head stay those
// of the new PDEV. Sharing the palette or list would free it twice, once for each PDEV. A new
// member that must survive a reset needs its own line here.
void ResetPdev(PDEVOBJ oldDevobj, PDEVOBJ newDevobj) noexcept {
  const RenderPdev* from = PdevOf(oldDevobj);
  RenderPdev* to = PdevOf(newDevobj);
  if (from == nullptr || to == nullptr) return;

  to->orientation = from->orientation;
  to->textAsBlack = from->textAsBlack;
  to->vectorEnabled = from->vectorEnabled;
  to->jobAccountingMode = from->jobAccountingMode;
  to->jobDatatype = from->jobDatatype;
  to->jobId = from->jobId;
  CopyText(to->documentName, from->documentName);
  to->colourTagsLoaded = from->colourTagsLoaded;
  // Keeps SendColourTags from repeating the tags of the type sent last before the reset.
  CopyText(to->lastColourTag, from->lastColourTag);
  CopyColourTagStrings(from->colourTagList, to->colourTagList);
  to->watermarkSent = from->watermarkSent;
  to->bitmapWatermarkUsed = from->bitmapWatermarkUsed;
  to->layoutWidth = from->layoutWidth;
  to->layoutHeight = from->layoutHeight;
  to->sheetWidth = from->sheetWidth;
  to->sheetHeight = from->sheetHeight;
  to->documentPageCount = from->documentPageCount;
  to->layoutTurned = from->layoutTurned;
  for (int i = 0; i < kLogicalPageRecordCount; ++i) {
    to->logicalPageRecords[i] = from->logicalPageRecords[i];
  }
  // The cache entries travel with the two bookkeeping members below, so that they still describe
  // the same contents.
  for (int i = 0; i < kBitmapFontCacheSize; ++i) to->bitmapFontCache[i] = from->bitmapFontCache[i];
  to->bitmapFontCached = from->bitmapFontCached;
  to->bitmapFontSlot = from->bitmapFontSlot;
  to->autoDuplexScaling = from->autoDuplexScaling;
  to->emulateKestrixMargins = from->emulateKestrixMargins;
  to->symmetricMargins = from->symmetricMargins;
  to->outputOrderReverseForDuplex = from->outputOrderReverseForDuplex;
  // Overwrites whatever enabling the new PDEV stored as its custom range.
  to->customRangeMaxWidth = from->customRangeMaxWidth;
  to->customRangeMaxLength = from->customRangeMaxLength;
  to->useInitialOrientation = from->useInitialOrientation;
  to->mapManualFeedToTray1 = from->mapManualFeedToTray1;
  to->manualDuplexModal = from->manualDuplexModal;
  to->manualDuplexNotOddFirst = from->manualDuplexNotOddFirst;
  to->orientationForDuplex = from->orientationForDuplex;
  to->manualDuplexActive = from->manualDuplexActive;
  to->deviceIsMopier = from->deviceIsMopier;
  to->manualDuplexRotate = from->manualDuplexRotate;
  to->storageRequestShown = from->storageRequestShown;
  to->smartDuplexSinglePageJob = from->smartDuplexSinglePageJob;
  to->smartDuplexOddPageJob = from->smartDuplexOddPageJob;
  to->shiftMarginsForRotate180 = from->shiftMarginsForRotate180;
  to->alternateLetterhead = from->alternateLetterhead;
  CopyText(to->pjlUserName, from->pjlUserName);
  CopyText(to->pjlJobName, from->pjlJobName);
  to->speedMechAvailable = from->speedMechAvailable;
  to->multiPageSetting = from->multiPageSetting;
  to->pageModeFlag = from->pageModeFlag;
  to->simplexNoManualDuplex = from->simplexNoManualDuplex;
}

// Does nothing after an abandoned enable, which has already cleared pdevOEM.
void DisablePdev(PDEVOBJ devobj) noexcept { ReleasePdev(devobj); }

}  // namespace vq
