#include "vector/DocumentHooks.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/CallScope.h"
#include "core/HostPassThrough.h"
#include "core/HostServices.h"
#include "core/PclOutput.h"
#include "ddi/escapes.h"
#include "ddi/sheetlayout.h"
#include "devicecmd/PageStartCommand.h"
#include "jobcontrol/JobStorageRequest.h"
#include "jobcontrol/ManualDuplexRequest.h"
#include "jobcontrol/StorageNames.h"
#include "settings/PrinterData.h"
#include "settings/RenderDevmode.h"
#include "settings/SettingsSnapshot.h"
#include "vector/PatternRect.h"
#include "vector/VectorSetup.h"
#include "win32/heap.h"
#include "win32/spooler.h"

namespace vq {
namespace {

using devmode_bytes::Load16;
using devmode_bytes::Load32;

// pageStartFlags: a document has begun; the page setup is to be armed at the next StartPage.
constexpr std::uint16_t kPageStartNewDocument = 0x0001;
constexpr std::uint16_t kPageStartRedoVectorSetup = 0x0002;
// colourSetupFlags: every colour state the printer must be sent again.
constexpr std::uint16_t kColourSetupAll = 0x000F;

constexpr std::int32_t kUnknown = -1;
constexpr std::int32_t kNoColourContext = 255;

// printProcessorMode when the driver's own print processor spools the job, which is what lays
// out the sheet's logical pages and sends their watermark layout.
constexpr std::int32_t kOwnPrintProcessor = 3;

constexpr std::int32_t kJobDatatypeUnknown = 0;
constexpr std::int32_t kJobDatatypeOther = 1;
constexpr std::int32_t kJobDatatypeRaw = 2;

constexpr std::uint8_t kFormFeed = 0x0C;

// Pass-through data is framed by two driver-configuration commands that tell the printer
// where the application's own bytes begin and end.
constexpr std::uint8_t kPassThroughStart[] = {0x1B, '*', 'o', '4', 'W', 10, 6, 0, 0};
constexpr std::uint8_t kPassThroughEnd[] = {0x1B, '*', 'o', '4', 'W', 10, 6, 0, 1};
// The pass-through input: a 16-bit byte count, then the bytes.
constexpr size_t kPassThroughCountBytes = 2;

// The spreadsheet application is not offered DRAWPATTERNRECT: its cell shading then reaches
// the driver as ordinary drawing calls.
constexpr char kDeniedPatternRectApplication[] = "EXCEL";

// The watermark layout record.
namespace layout = sheet_layout;
static_assert(layout::kLogicalPages == kLogicalPageRecordCount);
static_assert(layout::kSize == kWatermarkLayoutSize);

// What a hook needs of the device context; the hooks do their own work only when the records
// they need are all there.
struct Context {
  DEVOBJ* devobj = nullptr;
  RenderPdev* pdev = nullptr;
  void* devmode = nullptr;

  explicit Context(DEVOBJ* object) : devobj(object), pdev(PdevOf(object)) {
    if (object != nullptr) devmode = object->pOEMDM;
  }
  bool Complete() const { return pdev != nullptr && devmode != nullptr; }
  // The page and band ends need the public devmode as well.
  bool CompleteWithPublic() const { return Complete() && devobj->pPublicDM != nullptr; }
  const DEVMODEW* publicDevmode() const { return devobj->pPublicDM; }

  std::int32_t colorMode() const { return DevmodeInt32<devmode::kColorMode>(devmode); }
  bool VectorPage() const { return colorMode() == kColorModeColour && pdev->vectorEnabled != 0; }
  // Whether the driver's own print processor lays out the job's sheets (and sends their
  // watermark layout): it spools the job, and the job is not known to be RAW data, which
  // passes it by.
  bool SpooledByOwnPrintProcessor() const {
    return DevmodeInt32<devmode::kPrintProcessorMode>(devmode) == kOwnPrintProcessor &&
           pdev->jobDatatype != kJobDatatypeRaw;
  }
  int LogicalPages() const { return EffectivePagesPerSheet(pdev, devmode, publicDevmode()); }
};

void WriteFormFeed(PDEVOBJ devobj) { WriteSpoolViaProcs(devobj, &kFormFeed, 1); }

// A page of a colour job ends with the printer's colour state unknown, so the next page sends
// it all again, and with the next page's vector setup armed.
void ForgetPageState(const Context& context) {
  if (context.colorMode() != kColorModeColour) return;
  RenderPdev* pdev = context.pdev;
  pdev->colourSetupFlags |= kColourSetupAll;
  pdev->currentRop = kUnknown;
  pdev->currentRenderMode = kUnknown;
  pdev->currentColourSetting = kUnknown;
  pdev->currentColourContext = kNoColourContext;
  // Not known either: the first image or text of the next page sends the modes it needs.
  pdev->currentSourceTransparency = kUnknown;
  pdev->currentPatternTransparency = kUnknown;
  if (context.VectorPage()) {
    EndVectorMode(context.devobj);
    pdev->pageStartFlags |= kPageStartRedoVectorSetup;
  }
}

// Learns from the spooler whether the job is RAW data; left unknown when the job record cannot
// be read, to be asked again at the next document.
void LearnJobDatatype(const Context& context) {
  RenderPdev* pdev = context.pdev;
  if (pdev->jobDatatype != kJobDatatypeUnknown || context.devobj->hPrinter == nullptr) return;
  const auto jobId = static_cast<DWORD>(pdev->jobId);
  DWORD needed = 0;
  if (GetJobW(context.devobj->hPrinter, jobId, 2, nullptr, 0, &needed) || needed == 0) return;
  // The record must at least hold its fixed part before its pointers are read.
  if (needed < sizeof(JOB_INFO_2W)) return;
  auto* record = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (record == nullptr) return;
  if (GetJobW(context.devobj->hPrinter, jobId, 2, record, needed, &needed)) {
    const auto* job = reinterpret_cast<const JOB_INFO_2W*>(record);
    const WCHAR* type = job->pDatatype;
    const bool raw = type != nullptr && (type[0] == u'R' || type[0] == u'r') &&
                     (type[1] == u'A' || type[1] == u'a') && (type[2] == u'W' || type[2] == u'w') &&
                     type[3] == 0;
    pdev->jobDatatype = raw ? kJobDatatypeRaw : kJobDatatypeOther;
  }
  LocalFree(record);
}

void StoreDocumentName(RenderPdev* pdev, const WCHAR* name) {
  size_t i = 0;
  if (name != nullptr) {
    for (; i + 1 < kDocumentNameUnits && name[i] != 0; ++i) pdev->documentName[i] = name[i];
  }
  pdev->documentName[i] = 0;
}

// ---------------------------------------------------------------------------------------------
// Escapes.

ULONG EscapeToHost(const Context& context, SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn,
                   ULONG cjOut, PVOID pvOut) {
  if (context.Complete() && context.VectorPage()) EndVectorMode(context.devobj);
  return PassToHost<kHookEscape, PFN_DrvEscape>(context.devobj, ULONG{0}, pso, iEsc, cjIn, pvIn,
                                                cjOut, pvOut);
}

bool ApplicationDeniesPatternRect(const void* devmode) {
  char name[devmode::kApplicationNameBytes + 1] = {};
  GetDevmodeText8<devmode::kApplicationName, devmode::kApplicationNameBytes>(devmode, name,
                                                                             sizeof name);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::string_view(name).find(kDeniedPatternRectApplication) != std::string_view::npos;
}

ULONG QueryEscapeSupport(const Context& context, SURFOBJ* pso, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                         PVOID pvOut) {
  if (pvIn == nullptr) return 1;
  // A query too short to name an escape is answered "not supported".
  if (cjIn < sizeof(ULONG)) return 0;
  const ULONG asked = Load32(static_cast<const std::uint8_t*>(pvIn));
  if (asked == PASSTHROUGH || asked == GETTECHNOLOGY) return 1;
  if (asked == DRAWPATTERNRECT && ApplicationDeniesPatternRect(context.devmode)) return 0;
  return EscapeToHost(context, pso, QUERYESCSUPPORT, cjIn, pvIn, cjOut, pvOut);
}

ULONG PassThrough(const Context& context, ULONG cjIn, const void* pvIn) {
  if (pvIn == nullptr) return 1;
  const auto* input = static_cast<const std::uint8_t*>(pvIn);
  if (cjIn < kPassThroughCountBytes) return kEscapeError;
  const size_t count = Load16(input);
  if (count > cjIn - kPassThroughCountBytes) return kEscapeError;
  // The frame and the data are PCL-level bytes, which VQ-GL/2 would misread.
  EndVectorMode(context.devobj);
  WriteSpoolViaProcs(context.devobj, kPassThroughStart, sizeof kPassThroughStart);
  if (count != 0) {
    WriteSpoolViaProcs(context.devobj, input + kPassThroughCountBytes, static_cast<DWORD>(count));
  }
  WriteSpoolViaProcs(context.devobj, kPassThroughEnd, sizeof kPassThroughEnd);
  return 1;
}

// The record escapes answer 1 without an output buffer, having written nothing; only a buffer
// that is there and too small for the record is refused.
bool NoOutputBuffer(ULONG cjOut, PVOID pvOut) { return pvOut == nullptr || cjOut == 0; }

ULONG SettingsSnapshotEscape(const Context& context, ULONG cjOut, PVOID pvOut) {
  if (NoOutputBuffer(cjOut, pvOut)) return 1;
  if (cjOut < kSettingsSnapshotSize) return kEscapeError;
  FillSettingsSnapshot(context.pdev, context.devmode, context.publicDevmode(),
                       context.devobj->hPrinter, static_cast<BYTE*>(pvOut));
  return 1;
}

ULONG GeometryEscape(const Context& context, ULONG cjOut, PVOID pvOut) {
  if (NoOutputBuffer(cjOut, pvOut)) return 1;
  if (cjOut < kGeometryRecordSize) return kEscapeError;
  FillGeometryRecord(context.pdev, static_cast<BYTE*>(pvOut));
  return 1;
}

ULONG ManualDuplexEscape(const Context& context, ULONG cjIn, PVOID pvIn) {
  if (pvIn == nullptr || cjIn < kManualDuplexRequestSize) return kEscapeError;
  const auto* input = static_cast<const std::uint8_t*>(pvIn);
  context.pdev->multiPageSetting =
      static_cast<std::int32_t>(Load32(input + kManualDuplexMultiPageOffset));
  context.pdev->simplexNoManualDuplex =
      static_cast<std::int32_t>(Load32(input + kManualDuplexSimplexOffset));
  return RequestManualDuplex(input, cjIn, context.pdev, context.devmode, context.devobj->hPrinter)
             ? 1
             : 0;
}

ULONG WatermarkLayoutEscape(const Context& context, ULONG cjIn, PVOID pvIn) {
  if (pvIn == nullptr || cjIn != kWatermarkLayoutSize) return kEscapeError;
  const auto* input = static_cast<const std::uint8_t*>(pvIn);
  auto word = [input](size_t offset) { return static_cast<std::int32_t>(Load32(input + offset)); };
  RenderPdev* pdev = context.pdev;
  pdev->layoutWidth = word(layout::kLayoutWidth);
  pdev->layoutHeight = word(layout::kLayoutHeight);
  pdev->sheetWidth = word(layout::kSheetWidth);
  pdev->sheetHeight = word(layout::kSheetHeight);
  pdev->documentPageCount = word(layout::kDocumentPageCount);
  pdev->layoutTurned = word(layout::kLayoutTurned);
  pdev->pageModeFlag = word(layout::kPageModeFlag);
  const int pages = context.LogicalPages();
  for (int i = 0; i < pages && i < kLogicalPageRecordCount; ++i) {
    const size_t at = layout::kPages + layout::kPageBytes * static_cast<size_t>(i);
    LogicalPageRecord& page = pdev->logicalPageRecords[i];
    page.pageNumber = word(at + layout::kPageNumber);
    page.left = word(at + layout::kLeft);
    page.top = word(at + layout::kTop);
    page.right = word(at + layout::kRight);
    page.bottom = word(at + layout::kBottom);
    page.pageOrientation = static_cast<std::int16_t>(Load16(input + at + layout::kOrientation));
  }
  return 1;
}

ULONG JobStorageEscape(const Context& context, ULONG cjOut, PVOID pvOut) {
  if (NoOutputBuffer(cjOut, pvOut)) return 1;
  if (cjOut < kJobStorageRequestSize) return kEscapeError;
  if (context.publicDevmode() != nullptr) {
    ApplyFormDuplexLimits(context.pdev, context.devmode, context.publicDevmode(),
                          context.devobj->hPrinter);
  }
  return RequestJobStorage(static_cast<BYTE*>(pvOut), cjOut, context.pdev, context.devmode,
                           context.devobj->hPrinter);
}

ULONG PatternRectEscape(const Context& context, ULONG cjIn, PVOID pvIn) {
  if (pvIn == nullptr) return 1;
  const auto* input = static_cast<const std::uint8_t*>(pvIn);
  DRAWPATRECT rect{};
  if (cjIn == sizeof(DRAWPATRECT) || cjIn == kDrawPatRectWithTransformSize) {
    std::memcpy(&rect, input, sizeof rect);
  } else if (cjIn == sizeof(DRAWPATRECT16)) {
    DRAWPATRECT16 narrow{};
    std::memcpy(&narrow, input, sizeof narrow);
    rect = {{narrow.x, narrow.y}, {narrow.cx, narrow.cy}, narrow.wStyle, narrow.wPattern};
  } else {
    return 1;
  }
  if (cjIn == kDrawPatRectWithTransformSize && context.SpooledByOwnPrintProcessor()) {
    const ULONG reference = Load32(input + sizeof(DRAWPATRECT));
    return DrawPatternRect(context.devobj, rect, &reference);
  }
  return DrawPatternRect(context.devobj, rect, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void DrawSheetWatermarks(PDEVOBJ devobj, int pages, const WatermarkDrawings& drawings) noexcept {
  const Context context(devobj);
  if (!context.Complete()) return;
  const void* devmode = context.devmode;
  if (DevmodeInt32<devmode::kWatermarkEnabled>(devmode) != 1) return;
  RenderPdev* pdev = context.pdev;
  const bool selectedOnly = DevmodeInt32<devmode::kWatermarkSelectedPagesOnly>(devmode) != 0;
  const bool bitmaps = WatermarkTextNeedsBitmaps(devmode);
  for (int i = 0; i < pages && i < kLogicalPageRecordCount; ++i) {
    if (!WatermarkApplies(devobj, pdev, devmode, i)) continue;
    if (selectedOnly && pdev->logicalPageRecords[i].pageNumber != 1) continue;
    (bitmaps ? drawings.bitmap : drawings.label)(devobj, pdev, devmode, i);
  }
  // The layout belongs to this sheet; the next sheet's comes with its own escape.
  pdev->layoutWidth = 0;
  pdev->layoutHeight = 0;
  pdev->sheetWidth = 0;
  pdev->sheetHeight = 0;
  pdev->documentPageCount = 0;
  pdev->layoutTurned = 0;
  for (LogicalPageRecord& page : pdev->logicalPageRecords) page = LogicalPageRecord{};
}

ULONG DitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) noexcept {
  auto* devobj = static_cast<DEVOBJ*>(dhpdev);
  const Context context(devobj);
  if (context.Complete() && context.VectorPage()) EndVectorMode(devobj);
  return PassToHost<kHookDitherColor, PFN_DrvDitherColor>(devobj, DCR_SOLID, dhpdev, iMode, rgb,
                                                          pul);
}

BOOL StartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) noexcept {
  CallScope scope;
  DEVOBJ* devobj = DevobjOf(pso);
  const Context context(devobj);
  if (context.Complete()) {
    RenderPdev* pdev = context.pdev;
    if (dwJobId != 0) {
      pdev->jobId = static_cast<std::int32_t>(dwJobId);
      StoreDocumentName(pdev, pwszDocName);
    }
    if (pwszDocName != nullptr) PrepareStorageNames(devobj, pdev, pwszDocName);
    LearnJobDatatype(context);
    if (context.colorMode() == kColorModeColour) {
      pdev->currentRop = kUnknown;
      pdev->colourSetupFlags = kColourSetupAll;
      pdev->glyphBitmapActive = 0;
      pdev->glyphBitmapColour = 0;
      if (context.VectorPage()) {
        RequestDocumentVectorSetup(devobj);
        pdev->pageStartFlags |= kPageStartNewDocument | kPageStartRedoVectorSetup;
      }
    }
  }
  return PassToHost<kHookStartDoc, PFN_DrvStartDoc>(devobj, FALSE, pso, pwszDocName, dwJobId);
}

BOOL StartPage(SURFOBJ* pso) noexcept {
  DEVOBJ* devobj = DevobjOf(pso);
  const Context context(devobj);
  if (!context.Complete() || context.colorMode() == kColorModeMonochrome) {
    return PassToHost<kHookStartPage, PFN_DrvStartPage>(devobj, FALSE, pso);
  }
  RenderPdev* pdev = context.pdev;
  if (context.VectorPage() && (pdev->pageStartFlags & kPageStartRedoVectorSetup) != 0) {
    RequestPageVectorSetup(devobj);
    pdev->pageStartFlags &= static_cast<std::uint16_t>(~kPageStartRedoVectorSetup);
  }
  const BOOL result = PassToHost<kHookStartPage, PFN_DrvStartPage>(devobj, FALSE, pso);
  if (pdev->speedMechAvailable == 1 && pdev->simplexNoManualDuplex == 1) {
    SendPageStartCommand(pdev, devobj);
  }
  return result;
}

BOOL SendPage(SURFOBJ* pso) noexcept {
  DEVOBJ* devobj = DevobjOf(pso);
  const Context context(devobj);
  if (!context.CompleteWithPublic()) {
    return PassToHost<kHookSendPage, PFN_DrvSendPage>(devobj, FALSE, pso);
  }
  ForgetPageState(context);
  const int pages = context.LogicalPages();
  const BOOL result = PassToHost<kHookSendPage, PFN_DrvSendPage>(devobj, FALSE, pso);
  if (context.SpooledByOwnPrintProcessor()) DrawSheetWatermarks(devobj, pages);
  WriteFormFeed(devobj);
  return result;
}

BOOL NextBand(SURFOBJ* pso, POINTL* pptl) noexcept {
  DEVOBJ* devobj = DevobjOf(pso);
  const Context context(devobj);
  if (!context.CompleteWithPublic()) {
    return PassToHost<kHookNextBand, PFN_DrvNextBand>(devobj, FALSE, pso, pptl);
  }
  if (context.VectorPage()) EndVectorMode(devobj);
  const BOOL result = PassToHost<kHookNextBand, PFN_DrvNextBand>(devobj, FALSE, pso, pptl);
  // The host reports the end of the page's bands with the origin (-1, -1); only then does the
  // page end. A vector device context draws whole pages and is not banded by its host, so it
  // leaves the page's end to SendPage.
  const bool pageEnded = pptl != nullptr && pptl->x == -1 && pptl->y == -1;
  if (context.SpooledByOwnPrintProcessor()) {
    if (context.pdev->vectorEnabled != 0 || !pageEnded) return result;
    DrawSheetWatermarks(devobj, context.LogicalPages());
    WriteFormFeed(devobj);
    return result;
  }
  if (pageEnded) WriteFormFeed(devobj);
  return result;
}

BOOL StartBanding(SURFOBJ* pso, POINTL* pptl) noexcept {
  DEVOBJ* devobj = DevobjOf(pso);
  const Context context(devobj);
  if (context.Complete() && context.VectorPage()) EndVectorMode(devobj);
  return PassToHost<kHookStartBanding, PFN_DrvStartBanding>(devobj, FALSE, pso, pptl);
}

BOOL EndDoc(SURFOBJ* pso, FLONG fl) noexcept {
  DEVOBJ* devobj = DevobjOf(pso);
  const Context context(devobj);
  if (context.CompleteWithPublic() && context.VectorPage()) EndVectorMode(devobj);
  return PassToHost<kHookEndDoc, PFN_DrvEndDoc>(devobj, FALSE, pso, fl);
}

ULONG Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) noexcept {
  CallScope scope;
  const Context context(DevobjOf(pso));
  if (!context.Complete()) return EscapeToHost(context, pso, iEsc, cjIn, pvIn, cjOut, pvOut);
  switch (iEsc) {
    case QUERYESCSUPPORT:
      return QueryEscapeSupport(context, pso, cjIn, pvIn, cjOut, pvOut);
    case PASSTHROUGH:
      return PassThrough(context, cjIn, pvIn);
    case kEscapeSettingsSnapshot:
      return SettingsSnapshotEscape(context, cjOut, pvOut);
    case kEscapeGeometry:
      return GeometryEscape(context, cjOut, pvOut);
    case kEscapeManualDuplex:
      return ManualDuplexEscape(context, cjIn, pvIn);
    case kEscapeWatermarkLayout:
      return WatermarkLayoutEscape(context, cjIn, pvIn);
    case kEscapeJobStorage:
      return JobStorageEscape(context, cjOut, pvOut);
    case DRAWPATTERNRECT:
      if (context.VectorPage()) return PatternRectEscape(context, cjIn, pvIn);
      break;
    default:
      break;
  }
  return EscapeToHost(context, pso, iEsc, cjIn, pvIn, cjOut, pvOut);
}

}  // namespace vq
