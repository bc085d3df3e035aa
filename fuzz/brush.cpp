// Brushes realized from arbitrary pattern bitmaps on a colour vector page at 300 or 600 dpi,
// then downloaded as a fill: the palette as pens, the pattern as a raster fill. The pattern is
// a bitmap of any format the engine makes (the run-length codes too, over an 8-bit surface),
// of an odd size, top-down or bottom-up, DWORD-aligned or with wider rows, translated by a
// table of another format and length or by the engine's own translation, realized by GDI
// through the hook. No input may crash, leak a heap block or an engine object, or declare a
// raster fill whose pixels are not its width times its height.
//
// Input: a byte of flags (bit 0: 600 dpi, bit 1: bottom-up, bit 2: rows wider than aligned,
// bit 3: the hook gets the input's translation rather than the engine's, bit 4: a stroke
// rather than a fill, bit 5: the realized brush downloaded as fill index of the input's), a
// byte choosing the pattern's format, width and height (1 to 64), a byte of extra row bytes,
// the pattern's palette (a count, then 3 bytes a colour), the translation (a byte choosing its
// format, identity or none, a count, 3 bytes a colour), the fill index, the brush origin, then
// the pixels.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "core/RenderPdev.h"
#include "ddi/builders.h"
#include "dump/StreamDump.h"
#include "entry/HookTable.h"
#include "raster/BrushRealization.h"
#include "spool.h"
#include "vector/PaintSpec.h"

namespace vq::fuzz {
namespace {

// The engine's formats, then the two run-length codes, which a pattern surface of 8-bit
// rows is relabelled with.
constexpr ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP, 7, 8};

ULONG Colour(InputReader& in) { return in.Byte() | in.Byte() << 8 | ULONG{in.Byte()} << 16; }

std::vector<ULONG> Palette(InputReader& in) {
  std::vector<ULONG> colours(in.Byte());
  for (ULONG& colour : colours) colour = Colour(in);
  return colours;
}

// The pattern surface: made by MakeBitmap for aligned rows, else over rows of the caller's own
// wider stride, as GDI may hand a bitmap created on the caller's memory.
struct Pattern {
  std::vector<BYTE> bits;  // the wider rows' memory, outliving the surface
  Surface surface;
  ULONG format = 0;  // what the surface says it is
};

Pattern MakePattern(InputReader& in, std::uint8_t flags, std::uint8_t formatChoice, LONG width,
                    LONG height, ULONG extraBytes, const std::vector<ULONG>& palette) {
  Pattern pattern;
  pattern.format = kFormats[formatChoice % std::size(kFormats)];
  const ULONG made = pattern.format > BMF_32BPP ? BMF_8BPP : pattern.format;
  const ULONG rowBytes = AlignedRowBytes(made, width);
  const bool bottomUp = (flags & 2) != 0;
  std::vector<std::vector<BYTE>> rows(static_cast<size_t>(height), std::vector<BYTE>(rowBytes));
  for (auto& row : rows) {
    for (BYTE& b : row) b = in.Byte();
  }
  if ((flags & 4) == 0) {
    pattern.surface = MakeBitmap(width, height, made, rows, bottomUp, palette);
  } else {
    const ULONG stride = rowBytes + extraBytes;
    pattern.bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0xCD);
    for (LONG y = 0; y < height; ++y) {
      const LONG at = bottomUp ? height - 1 - y : y;
      std::copy(rows[static_cast<size_t>(y)].begin(), rows[static_cast<size_t>(y)].end(),
                pattern.bits.begin() + static_cast<std::ptrdiff_t>(at) * stride);
    }
    HBITMAP handle = EngCreateBitmap(SIZEL{width, height}, static_cast<LONG>(stride), made,
                                     bottomUp ? 0 : BMF_TOPDOWN, pattern.bits.data());
    if (handle != nullptr) pattern.surface = Surface(EngLockSurface(handle));
  }
  if (pattern.surface) pattern.surface->iBitmapFormat = pattern.format;
  return pattern;
}

Xlate MakeTranslation(InputReader& in) {
  const std::uint8_t choice = in.Byte() % 8;
  const std::vector<ULONG> palette = Palette(in);
  if (choice == 0) return MakeIdentityXlate();
  if (choice == 7) return {};
  return MakeXlate(kFormats[choice - 1], palette);
}

// Every "RF" the stream defines holds exactly its width times its height pixels.
void CheckRasterFills(const std::string& stream) {
  const dump::DumpResult listing =
      dump::DumpStream(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
  if (!listing.complete) Finding(("the download does not list: " + listing.fault).c_str());
  for (const std::string& line : listing.lines) {
    if (line.compare(0, 6, "GL    ") != 0 || line.compare(6, 2, "RF") != 0) continue;
    const std::string command = line.substr(8, line.find(' ', 8) - 8);
    std::vector<long long> numbers;
    const char* at = command.c_str();
    while (*at != 0 && *at != ';') {
      char* end = nullptr;
      numbers.push_back(std::strtoll(at, &end, 10));
      if (end == at) Finding("a raster fill with a pixel that is not a number");
      at = *end == ',' ? end + 1 : end;
    }
    if (numbers.size() < 3) Finding("a raster fill without its size");
    if (numbers[1] * numbers[2] != static_cast<long long>(numbers.size()) - 3) {
      Finding("a raster fill whose pixels are not its width times its height");
    }
  }
}

// The translation GDI hands the hook: the input's own, or (null) the engine's of the pattern.
XLATEOBJ* givenTranslation = nullptr;

BOOL RealizeWithGivenTranslation(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                 SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch) {
  return RealizeBrush(pbo, psoTarget, psoPattern, psoMask,
                      givenTranslation != nullptr ? givenTranslation : pxlo, iHatch);
}

// The plug-in's hooks, its brush realization reached through the stand-in above.
std::vector<DRVFN> HooksWithGivenTranslation() {
  std::vector<DRVFN> hooks(std::begin(hookTable), std::end(hookTable));
  for (DRVFN& hook : hooks) {
    if (hook.iFunc == INDEX_DrvRealizeBrush) {
      hook.pfn = reinterpret_cast<PFN>(&RealizeWithGivenTranslation);
    }
  }
  return hooks;
}

void Run(const std::uint8_t* data, size_t size) {
  InputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::uint8_t formatChoice = in.Byte();
  const LONG width = in.Byte() % 64 + 1;
  const LONG height = in.Byte() % 64 + 1;
  const ULONG extraBytes = in.Byte() % 16;
  const std::vector<ULONG> palette = Palette(in);

  FuzzDevice device;
  const int resolution = (flags & 1) != 0 ? 600 : 300;
  device.job().description.resolution = resolution;
  DEVMODEW& paper = device.job().devmode.publicDevmode;
  paper.dmPaperSize = DMPAPER_USER;
  paper.dmPaperWidth = 1000;
  paper.dmPaperLength = 1000;
  paper.dmPrintQuality = static_cast<short>(resolution);
  paper.dmYResolution = static_cast<short>(resolution);
  device.Create(kColorModeColour);
  if (!device.Enable()) return;
  device.devobj()->pPublicDM->dmPrintQuality = static_cast<short>(resolution);
  device.devobj()->pPublicDM->dmYResolution = static_cast<short>(resolution);
  PdevOf(device.devobj())->vectorEnabled = 1;
  SURFOBJ* page = device.device().surface();
  const std::vector<DRVFN> hooks = HooksWithGivenTranslation();
  RegisterDriverHooks(hooks.data(), static_cast<ULONG>(hooks.size()), page);
  const size_t objectsAtStart = LiveEngineObjectCount();
  device.device().spool().Clear();
  {
    Xlate xlate = MakeTranslation(in);
    const std::int32_t index = static_cast<std::int8_t>(in.Byte());
    POINTL origin{static_cast<std::int8_t>(in.Byte()), static_cast<std::int8_t>(in.Byte())};
    Pattern pattern = MakePattern(in, flags, formatChoice, width, height, extraBytes, palette);
    if (!pattern.surface) Finding("the engine made no pattern surface");
    SURFOBJ* surface = pattern.surface.get();
    const ULONG format = pattern.format;
    Brush brush = MakePatternBrush(std::move(pattern.surface));
    givenTranslation = (flags & 8) != 0 ? xlate.get() : nullptr;
    PaintSpec spec;
    if ((flags & 32) != 0) {
      // The download itself, of a fill index of the input's.
      if (auto* realized = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush))) {
        MakePatternPaint(device.devobj(), &spec, &origin, realized, index,
                         (flags & 16) != 0 ? kScreenedVectorType : kRasterFillType);
      }
    } else if ((flags & 16) != 0) {
      MakeStrokePaint(device.devobj(), &spec, &origin, brush);
    } else {
      MakeFillPaint(device.devobj(), &spec, &origin, brush, FP_WINDINGMODE);
    }
    givenTranslation = nullptr;
    // The surface goes back to the format it was made in, so that the engine frees it whole.
    surface->iBitmapFormat = format > BMF_32BPP ? BMF_8BPP : format;
  }
  RegisterDriverHooks(nullptr, 0, nullptr);
  if (LiveEngineObjectCount() != objectsAtStart) Finding("engine objects left behind");
  CheckRasterFills(device.device().spool().Text());
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
