// The plug-in's private record of one device context.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/BitmapFontCacheEntry.h"
#include "core/ColourTagNode.h"
#include "core/HookPosition.h"
#include "core/LogicalPageRecord.h"
#include "core/RasterColourState.h"
#include "core/VectorStateCaches.h"
#include "unidrv/printoem.h"

namespace vq {

inline constexpr size_t kDocumentNameUnits = 256;
inline constexpr size_t kPjlNameUnits = 17;

// Taken zero-filled from the local heap by EnablePDEV and handed to the host, which keeps it
// in the device object's pdevOEM; every later call finds it there. Fields are 32-bit signed
// unless their type says otherwise.
struct RenderPdev {
  PFN hostHooks[kHookCount];  // the host's own function per hook-table position, or null
  std::int32_t inVectorMode;
  std::int32_t vectorSetupFlags;  // bit 0 page setup pending, bit 1 document setup pending
  std::uint16_t colourSetupFlags;
  std::uint16_t pageStartFlags;
  std::int32_t glyphBitmapActive;
  std::int32_t glyphBitmapColour;
  VectorStateCaches vectorStateCaches;
  RasterColourState rasterObject;
  std::int32_t currentColourContext;  // 255 = none sent yet
  std::int32_t currentRenderMode;     // -1 = none sent yet
  std::int32_t currentColourSetting;  // -1 = none sent yet
  std::int32_t currentRop;            // -1 = none sent yet
  std::int32_t devicePaletteMode;     // 4 RGB device palette, else 1
  std::int32_t currentSourceTransparency;
  std::int32_t currentPatternTransparency;
  std::int32_t textAsBlack;
  std::int32_t vectorEnabled;
  std::int32_t watermarkSent;
  std::int32_t bitmapWatermarkUsed;
  std::int32_t layoutWidth;
  std::int32_t layoutHeight;
  std::int32_t sheetWidth;
  std::int32_t sheetHeight;
  std::int32_t documentPageCount;
  std::int32_t layoutTurned;
  LogicalPageRecord logicalPageRecords[kLogicalPageRecordCount];
  std::int32_t retentionSent;
  std::int32_t jobAccountingMode;
  std::int32_t autoDuplexScaling;  // 0 feature absent, 1 scale for duplex, 2 present, unused
  std::int32_t emulateKestrixMargins;
  std::int32_t symmetricMargins;
  std::int32_t printableWidth;  // device pixels
  std::int32_t printableHeight;
  std::int32_t marginX;
  std::int32_t marginY;
  std::int32_t hostOffsetX;  // the printable-area offset as the host first reported it
  std::int32_t hostOffsetY;
  std::int32_t customRangeMaxWidth;  // thousandths of a millimetre
  std::int32_t customRangeMaxLength;
  std::int32_t pjlEncoding;
  std::int32_t jobDatatype;  // 0 not yet known, 1 not RAW, 2 RAW
  std::int32_t jobId;
  std::int16_t orientation;
  std::int32_t colourTagsLoaded;
  WCHAR lastColourTag[kColourTagUnits];
  ColourTagNode* colourTagList;
  BitmapFontCacheEntry bitmapFontCache[kBitmapFontCacheSize];
  std::int32_t bitmapFontCached;
  std::int32_t bitmapFontSlot;
  IPrintOemDriverUni* driverServices;  // not owned
  HPALETTE devicePalette;              // owned
  std::int32_t outputOrderReverseForDuplex;
  std::int32_t useInitialOrientation;
  std::int32_t mapManualFeedToTray1;
  std::int32_t manualDuplexModal;
  std::int32_t manualDuplexNotOddFirst;
  std::int16_t orientationForDuplex;
  std::int32_t manualDuplexActive;
  std::int32_t manualDuplexRotate;
  std::int32_t storageRequestShown;
  WCHAR pjlUserName[kPjlNameUnits];
  WCHAR pjlJobName[kPjlNameUnits];
  WCHAR documentName[kDocumentNameUnits];
  std::int32_t deviceIsMopier;
  std::int32_t smartDuplexSinglePageJob;
  std::int32_t smartDuplexOddPageJob;
  std::int32_t posterPrinting;
  std::int32_t posterOption;
  std::int32_t shiftMarginsForRotate180;
  std::int32_t alternateLetterhead;
  std::int32_t multiPageSetting;
  std::int32_t speedMechAvailable;
  std::int32_t simplexNoManualDuplex;
  std::int32_t pageModeFlag;
};

// The record lives in heap memory that is zero-filled and freed without destructors.
static_assert(std::is_trivially_copyable_v<RenderPdev>);
static_assert(std::is_trivially_destructible_v<RenderPdev>);

// The device object's RenderPdev, or null.
inline RenderPdev* PdevOf(const DEVOBJ* devobj) {
  return devobj != nullptr ? static_cast<RenderPdev*>(devobj->pdevOEM) : nullptr;
}

// The device object a drawing call's surface belongs to, or null.
inline DEVOBJ* DevobjOf(const SURFOBJ* surface) {
  return surface != nullptr ? static_cast<DEVOBJ*>(surface->dhpdev) : nullptr;
}

}  // namespace vq
