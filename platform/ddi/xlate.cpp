// Colour translation from a source (a palette, or a 16/24/32-bit pixel format) to the device
// palette. Colours are 0x00BBGGRR (red in the low byte) between the two ends; the device
// palette turns them into its own form. The device palette is copied into each translation
// when it is made, so a translation never reaches a palette deleted since.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "ddi/builders.h"
#include "ddi/internal.h"

namespace vq::engine {
namespace {

// The defaults describe plain RGB, which is what a translation gets when no device palette is set
// or its handle finds none.
struct DevicePalette {
  ULONG mode = PAL_RGB;
  std::vector<ULONG> colours;
  FLONG masks[3] = {0, 0, 0};
};

// sourceFormat decides how XLATEOBJ_iXlate works: zero reads the table, anything else computes the
// colour from the pixel. The public pulXlate points into table, so the table must not grow or be
// replaced once that pointer is set.
struct EngineXlate : XLATEOBJ {
  std::vector<ULONG> table;
  ULONG sourceFormat = 0;  // 0 for a table or a trivial translation
  DevicePalette device;
};

LiveSet<EngineXlate>& Xlates() {
  static auto* xlates = new LiveSet<EngineXlate>;
  return *xlates;
}

// Guards the device palette handle, which SetDevicePalette writes and CurrentDevice reads.
std::mutex& DeviceLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
HPALETTE& DeviceHandle() {
  static HPALETTE handle = nullptr;
  return handle;
}

// Takes a full copy of the palette, colours included, while the lock is held. The handle is looked
// up anew on each call.
DevicePalette CurrentDevice() {
  DevicePalette device;
  std::lock_guard<std::mutex> guard(DeviceLock());
  const PaletteInfo* info = DeviceHandle() ? LookupPalette(DeviceHandle()) : nullptr;
  if (info == nullptr) return device;
  device.mode = info->mode;
  if (info->colours != nullptr)
    device.colours.assign(info->colours, info->colours + info->colourCount);
  device.masks[0] = info->redMask;
  device.masks[1] = info->greenMask;
  device.masks[2] = info->blueMask;
  return device;
}

// Turns 0x00112233 into 0x00332211 and drops the top byte. Applying it twice restores a 24-bit
// colour.
ULONG SwapRedBlue(ULONG colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// One 8-bit channel placed under a mask, keeping its high bits.
ULONG PackChannel(ULONG value, FLONG mask) {
  // An empty mask has no lowest set bit, so the search for the shift would not end.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  int width = 0;
  while (shift + width < 32 && ((mask >> (shift + width)) & 1) != 0) ++width;
  // The channel is fitted to the number of adjacent bits in the mask. For mask 0xF800 the shift is
  // 11 and the width 5, so 200 becomes 200 >> 3 = 25 and is stored as 0xC800; a mask wider than 8
  // bits shifts the value up instead.
  const ULONG scaled = width >= 8 ? value << (width - 8) : value >> (8 - width);
  return (scaled << shift) & mask;
}

// The last step of a translation: the result is a packed pixel, a palette index or a colour,
// depending on the palette's mode. An indexed palette without colours gives index 0.
ULONG ToDevice(const DevicePalette& device, ULONG rgb) {
  const ULONG red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
  switch (device.mode) {
    case PAL_BGR:
      return SwapRedBlue(rgb & 0xFFFFFF);
    case PAL_BITFIELDS:
      return PackChannel(red, device.masks[0]) | PackChannel(green, device.masks[1]) |
             PackChannel(blue, device.masks[2]);
    case PAL_INDEXED: {
      // The nearest entry; the first of equally near ones.
      ULONG best = 0;
      // A negative distance means that no entry has been measured yet, so the first one is taken
      // whatever its distance.
      long bestDistance = -1;
      for (size_t i = 0; i < device.colours.size(); ++i) {
        const long dr = static_cast<long>(device.colours[i] & 0xFF) - red;
        const long dg = static_cast<long>((device.colours[i] >> 8) & 0xFF) - green;
        const long db = static_cast<long>((device.colours[i] >> 16) & 0xFF) - blue;
        const long distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier of two equally near entries.
        if (bestDistance < 0 || distance < bestDistance) {
          bestDistance = distance;
          best = static_cast<ULONG>(i);
        }
      }
      return best;
    }
    default:
      return rgb & 0xFFFFFF;
  }
}

// Repeats the high bits in the low ones so that the full range is reached: 31 becomes 248 + 7 =
// 255 and 16 becomes 128 + 4 = 132. A plain shift would stop at 248.
ULONG Expand5(ULONG value) { return (value << 3) | (value >> 2); }

// A pixel of a direct format as 0x00BBGGRR.
ULONG PixelToRgb(ULONG format, ULONG pixel) {
  if (format == BMF_16BPP) {
    // 16-bit pixels are read as 5-5-5 with red in bits 10 to 14, and the top bit is ignored:
    // 0x7C00 becomes 0x000000FF, pure red.
    return Expand5((pixel >> 10) & 31) | (Expand5((pixel >> 5) & 31) << 8) |
           (Expand5(pixel & 31) << 16);
  }
  // The wider formats hold blue in the low byte, the reverse of the colour order used here.
  return SwapRedBlue(pixel & 0xFFFFFF);
}

// Zero marks a format that has no palette; MakeXlate uses this to tell unknown formats from
// indexed ones.
ULONG IndexedEntries(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 2;
    case BMF_4BPP:
      return 16;
    case BMF_8BPP:
      return 256;
    default:
      return 0;
  }
}

ULONG NextUniq() {
  static std::atomic<ULONG> next{1};
  return next++;
}

EngineXlate* FindXlate(XLATEOBJ* xlate) {
  if (xlate == nullptr || !Xlates().Contains(xlate)) return nullptr;
  return static_cast<EngineXlate*>(xlate);
}

EngineXlate* NewXlate() {
  auto* xlate = new (std::nothrow) EngineXlate;
  if (xlate == nullptr) return nullptr;
  // The public fields have no initializers of their own and this form of new leaves them
  // undefined, so each one is set before the object is registered.
  xlate->iUniq = NextUniq();
  xlate->flXlate = 0;
  xlate->iSrcType = 0;
  xlate->iDstType = 0;
  xlate->cEntries = 0;
  xlate->pulXlate = nullptr;
  Xlates().Add(xlate);
  return xlate;
}

}  // namespace

size_t LiveXlates() { return Xlates().Size(); }

// The colours are already in the device's form and are stored as they come, without ToDevice. Only
// the mode of the current device palette is used, for iDstType.
Xlate MakeTableXlate(const std::vector<ULONG>& deviceColours) {
  try {
    EngineXlate* xlate = NewXlate();
    if (xlate == nullptr) return Xlate();
    Xlate owned(xlate);
    xlate->table = deviceColours;
    xlate->iSrcType = static_cast<USHORT>(PAL_INDEXED);
    xlate->iDstType = static_cast<USHORT>(CurrentDevice().mode);
    xlate->flXlate = XO_TABLE;
    xlate->cEntries = static_cast<ULONG>(xlate->table.size());
    xlate->pulXlate = xlate->table.empty() ? nullptr : xlate->table.data();
    return owned;
  } catch (...) {
    return Xlate();
  }
}

}  // namespace vq::engine

VQ_EXPORT ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  // Null and trivial translations pass the colour through before any lookup.
  if (pxlo == nullptr || (pxlo->flXlate & XO_TRIVIAL) != 0) return iColor;
  vq::engine::EngineXlate* xlate = vq::engine::FindXlate(pxlo);
  if (xlate == nullptr) {
    // A translation made elsewhere is read through its public table.
    if ((pxlo->flXlate & XO_TABLE) != 0 && pxlo->pulXlate != nullptr) {
      // An index past the end gives 0, the same answer as for the engine's own tables below.
      return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
    }
    return iColor;
  }
  if (xlate->sourceFormat == 0) return iColor < xlate->table.size() ? xlate->table[iColor] : 0;
  // Direct formats have too many pixel values for a table, so each one is converted to a colour
  // and then to the device's form on demand.
  return vq::engine::ToDevice(xlate->device, vq::engine::PixelToRgb(xlate->sourceFormat, iColor));
}

VQ_EXPORT ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo) {
  if (pxlo == nullptr || (pxlo->flXlate & XO_TABLE) == 0) return nullptr;
  // The vector belongs to the translation and ends with it. Trivial and direct translations have
  // none and return null above.
  return pxlo->pulXlate;
}

namespace vq {

VQ_EXPORT void SetDevicePalette(HPALETTE palette) {
  std::lock_guard<std::mutex> guard(engine::DeviceLock());
  // Only translations made after this call see the new palette, since existing ones hold their own
  // copy.
  engine::DeviceHandle() = palette;
}

// Builds a table for indexed sources and leaves direct ones to be computed per pixel. An unknown
// format gives an empty Xlate, and a palette passed with a direct format is ignored.
VQ_EXPORT Xlate MakeXlate(ULONG sourceFormat, const std::vector<ULONG>& sourcePalette) {
  const bool direct =
      sourceFormat == BMF_16BPP || sourceFormat == BMF_24BPP || sourceFormat == BMF_32BPP;
  const ULONG entries = engine::IndexedEntries(sourceFormat);
  if (!direct && entries == 0) return Xlate();
  try {
    engine::DevicePalette device = engine::CurrentDevice();
    engine::EngineXlate* xlate = engine::NewXlate();
    if (xlate == nullptr) return Xlate();
    Xlate owned(xlate);
    xlate->device = std::move(device);
    xlate->iDstType = static_cast<USHORT>(xlate->device.mode);
    // flXlate stays 0 on this path, so XLATEOBJ_piVector offers no table and the nonzero
    // sourceFormat selects the computed route.
    if (direct) {
      xlate->sourceFormat = sourceFormat;
      xlate->iSrcType = static_cast<USHORT>(sourceFormat == BMF_16BPP ? PAL_BITFIELDS : PAL_BGR);
      return owned;
    }
    // The source's own colours, as many as it has (all of the format's when it gives none).
    const size_t count =
        sourcePalette.empty() ? entries : std::min<size_t>(sourcePalette.size(), entries);
    // A 4-bit source with 20 colours uses the first 16; with 3 colours the table has 3 entries,
    // and later indexes translate to 0. Without a palette the entries are black, except that entry
    // 1 of a 1-bit source is white.
    for (size_t i = 0; i < count; ++i) {
      ULONG colour = i < sourcePalette.size() ? sourcePalette[i] : 0;
      if (sourcePalette.empty() && sourceFormat == BMF_1BPP && i == 1) colour = 0xFFFFFF;
      xlate->table.push_back(engine::ToDevice(xlate->device, colour));
    }
    xlate->iSrcType = static_cast<USHORT>(PAL_INDEXED);
    xlate->flXlate = XO_TABLE;
    xlate->cEntries = static_cast<ULONG>(xlate->table.size());
    // Set after the loop because push_back may move the table's storage.
    xlate->pulXlate = xlate->table.data();
    return owned;
  } catch (...) {
    return Xlate();
  }
}

VQ_EXPORT Xlate MakeXlateForBitmap(const SURFOBJ* source) {
  if (source == nullptr) return Xlate();
  // A surface the engine does not know has an empty palette here, so an indexed one gets the
  // default colours.
  return MakeXlate(source->iBitmapFormat, BitmapPalette(source));
}

VQ_EXPORT Xlate MakeIdentityXlate() {
  engine::EngineXlate* xlate = engine::NewXlate();
  if (xlate == nullptr) return Xlate();
  // This flag alone makes XLATEOBJ_iXlate return its input, so no device palette is captured and
  // no table is built.
  xlate->flXlate = XO_TRIVIAL;
  xlate->iSrcType = static_cast<USHORT>(PAL_RGB);
  xlate->iDstType = static_cast<USHORT>(PAL_RGB);
  return Xlate(xlate);
}

VQ_EXPORT void DeleteXlate(XLATEOBJ* pxlo) {
  engine::EngineXlate* xlate = engine::FindXlate(pxlo);
  if (xlate == nullptr) return;
  // Taken out of the live set before it is freed, so that FindXlate cannot return a deleted
  // object.
  engine::Xlates().Remove(xlate);
  delete xlate;
}

}  // namespace vq
