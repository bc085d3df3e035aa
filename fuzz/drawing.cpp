// Drawing calls on a colour vector page at 300 dpi, their objects made by the engine's
// builders from the input: paths of arbitrary records (empty and odd ones included), clip
// regions of rectangles or of a path, solid and hatch brushes, line attributes with styles,
// transforms, small bitmaps of every format with their translations, and text. Each call goes
// to the plug-in's hook as the host would make it; the engine comes back through the plug-in's
// hook table. No call may crash, leak an engine object or a heap block, or leave the printer
// inside a raster block or with raster rows that do not decode.
//
// Input: up to 12 calls, each a byte choosing the hook, then the call's objects read from the
// bytes that follow (see the readers below); a 0 byte or the input's end stops.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "core/RenderPdev.h"
#include "ddi/builders.h"
#include "entry/HookTable.h"
#include "gdi/textobjects.h"
#include "plugin/raster/RasterDecoder.h"
#include "spool.h"
#include "vector/BitmapHooks.h"
#include "vector/DrawingHooks.h"
#include "vector/TextHooks.h"

namespace vq::fuzz {
namespace {

class CallReader {
 public:
  explicit CallReader(InputReader& reader) : reader_(reader) {}
  std::uint8_t Byte() { return reader_.Byte(); }
  // A signed 16-bit number.
  LONG Short() { return static_cast<std::int16_t>(reader_.Byte() | reader_.Byte() << 8); }
  // A coordinate on the page or well off it; now and then one at the edge of 28.4 numbers.
  POINTFIX Point() {
    const std::uint8_t kind = Byte();
    if (kind == 0xFF) return {0x7FFFFFF0, -0x7FFFFFF0};
    return {Short() * 4 + (kind & 15), Short() * 4 + (kind >> 4)};
  }
  RECTL Rect() { return {Short(), Short(), Short(), Short()}; }
  // A rectangle of at most 1024 x 1024 pixels about the page's corner, for the bitmap calls
  // the engine breaks into pixels: larger ones only take longer.
  RECTL SmallRect() { return {Short() / 64, Short() / 64, Short() / 64, Short() / 64}; }
  POINTL PointL() { return {Short(), Short()}; }
  ULONG Colour() { return Byte() | Byte() << 8 | ULONG{Byte()} << 16; }

  Path MakeAPath() {
    std::vector<PathRecord> records(Byte() % 8);
    for (PathRecord& record : records) {
      record.flags = Byte() & 0x1F;
      record.points.resize(Byte() % 16);
      for (POINTFIX& point : record.points) point = Point();
    }
    return MakePath(records);
  }

  Clip MakeAClip(PATHOBJ* path) {
    const RECTL page{0, 0, 1181, 1181};
    switch (Byte() % 5) {
      case 0:
        return {};
      case 1:
        return MakeTrivialClip(page);
      case 2:
        return MakeRectClip(Rect());
      case 3: {
        std::vector<RECTL> rects(Byte() % 8);
        for (RECTL& rect : rects) rect = Rect();
        return MakeRegionClip(rects);
      }
      default:
        if (path == nullptr) return MakeTrivialClip(page);
        return MakePathClip(path, Byte() % 2 == 0 ? FillRule::Alternate : FillRule::Winding, page);
    }
  }

  Brush MakeABrush() {
    const std::uint8_t kind = Byte() % 4;
    if (kind == 0) return {};
    if (kind == 1) return MakeHatchBrush(Byte() % 7, Colour(), Colour());
    return MakeSolidBrush(Colour());
  }

  LineAttributes MakeLine() {
    const std::uint8_t kind = Byte();
    LineAttributes line = (kind & 1) != 0
                              ? MakeGeometricLine(static_cast<FLOAT>(Byte()) / 4, Byte() % 4,
                                                  Byte() % 4, static_cast<FLOAT>(Byte()) / 8)
                              : MakeCosmeticLine(Byte() % 5);
    if ((kind & 2) != 0) {
      line.attrs.fl |= LA_STYLED;
      line.style.resize(Byte() % 6);
      for (FLOAT_LONG& dash : line.style) {
        if ((kind & 1) != 0) {
          dash.e = static_cast<FLOAT>(Byte()) / 2;
        } else {
          dash.l = Byte();
        }
      }
    }
    if ((kind & 4) != 0) line.attrs.fl |= LA_ALTERNATE;
    if ((kind & 8) != 0) line.attrs.fl |= LA_STARTGAP;
    return line;
  }

  Transform MakeATransform() {
    if (Byte() % 2 == 0) return {};
    const auto scale = [this] { return static_cast<FLOAT>(static_cast<std::int8_t>(Byte())) / 16; };
    return MakeTransform({scale(), scale(), scale(), scale(), scale() * 64, scale() * 64});
  }

  // A bitmap of up to 32 x 32 pixels of any format, its rows from the input.
  Surface MakeABitmap() {
    const std::uint8_t shape = Byte();
    const ULONG format = BMF_1BPP + shape % 6;
    const LONG width = Byte() % 33;
    const LONG height = Byte() % 33;
    std::vector<std::vector<BYTE>> rows(static_cast<size_t>(height));
    const ULONG rowBytes = AlignedRowBytes(format, width);
    for (auto& row : rows) {
      row.resize(rowBytes);
      const std::uint8_t fill = Byte();
      for (ULONG i = 0; i < rowBytes; ++i) row[i] = static_cast<BYTE>(fill * (i + 1));
    }
    std::vector<ULONG> palette(format <= BMF_8BPP ? Byte() % 20 : 0);
    for (ULONG& colour : palette) colour = Colour();
    return MakeBitmap(width, height, format, rows, (shape & 0x40) != 0, palette);
  }

  MIX Mix() { return static_cast<MIX>(Byte() % 16 + 1) | static_cast<MIX>(Byte() % 16 + 1) << 8; }

 private:
  InputReader& reader_;
};

constexpr ROP4 kRops[] = {0xCCCC, 0xF0F0, 0x6666, 0x8888, 0xEEEE, 0x0000, 0xFFFF, 0x5A5A,
                          0xAACC, 0xB8B8, 0xE2E2, 0x3333, 0x9999, 0x1111, 0xCCAA, 0xFF00};

void Play(CallReader& in, SURFOBJ* page, std::uint8_t which) {
  POINTL brushOrigin{0, 0};
  switch (which % 13) {
    case 0: {
      Path path = in.MakeAPath();
      LineAttributes line = in.MakeLine();
      Transform transform = in.MakeATransform();
      Brush brush = in.MakeABrush();
      Clip clip = in.MakeAClip(nullptr);
      StrokePath(page, path, clip, transform, brush, &brushOrigin, line.get(), in.Mix());
      break;
    }
    case 1: {
      Path path = in.MakeAPath();
      Brush brush = in.MakeABrush();
      Clip clip = in.MakeAClip(path);
      FillPath(page, path, clip, brush, &brushOrigin, in.Mix(),
               in.Byte() % 2 == 0 ? FP_ALTERNATEMODE : FP_WINDINGMODE);
      break;
    }
    case 2: {
      Path path = in.MakeAPath();
      LineAttributes line = in.MakeLine();
      Transform transform = in.MakeATransform();
      Brush stroke = in.MakeABrush();
      Brush fill = in.MakeABrush();
      Clip clip = in.MakeAClip(path);
      StrokeAndFillPath(page, path, clip, transform, stroke, line.get(), fill, &brushOrigin,
                        in.Mix(), in.Byte() % 2 == 0 ? FP_ALTERNATEMODE : FP_WINDINGMODE);
      break;
    }
    case 3: {
      Path outline = in.MakeAPath();
      Clip clip = in.MakeAClip(outline);
      Brush brush = in.MakeABrush();
      if (clip) Paint(page, clip, brush, &brushOrigin, in.Mix());
      break;
    }
    case 4: {
      Brush brush = in.MakeABrush();
      Clip clip = in.MakeAClip(nullptr);
      const POINTL from = in.PointL();
      const POINTL to = in.PointL();
      RECTL bounds{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                   std::max(from.y, to.y) + 1};
      LineTo(page, clip, brush, from.x, from.y, to.x, to.y, &bounds, in.Mix());
      break;
    }
    case 5:
    case 6: {
      Surface source = in.MakeABitmap();
      Surface mask = which % 13 == 6 ? in.MakeABitmap() : Surface{};
      Xlate xlate = source ? MakeXlateForBitmap(source) : Xlate{};
      Brush brush = in.MakeABrush();
      Clip clip = in.MakeAClip(nullptr);
      RECTL target = in.SmallRect();
      POINTL from = in.PointL();
      POINTL maskFrom = in.PointL();
      const ROP4 rop = kRops[in.Byte() % 16];
      BitBlt(page, source, mask, clip, xlate, &target, source ? &from : nullptr,
             mask ? &maskFrom : nullptr, brush, &brushOrigin, rop);
      break;
    }
    case 7: {
      Surface source = in.MakeABitmap();
      if (!source) break;
      Xlate xlate = MakeXlateForBitmap(source);
      Clip clip = in.MakeAClip(nullptr);
      RECTL target = in.SmallRect();
      POINTL from = in.PointL();
      CopyBits(page, source, clip, xlate, &target, &from);
      break;
    }
    case 8:
    case 9: {
      Surface source = in.MakeABitmap();
      if (!source) break;
      Xlate xlate = MakeXlateForBitmap(source);
      Clip clip = in.MakeAClip(nullptr);
      RECTL target = in.SmallRect();
      RECTL from = in.Rect();
      const ULONG mode = BLACKONWHITE + in.Byte() % 4;
      POINTL origin{0, 0};
      if (which % 13 == 8) {
        StretchBlt(page, source, nullptr, clip, xlate, nullptr, &origin, &target, &from, nullptr,
                   mode);
      } else {
        Brush brush = in.MakeABrush();
        StretchBltROP(page, source, nullptr, clip, xlate, nullptr, &origin, &target, &from, nullptr,
                      mode, brush, kRops[in.Byte() % 16]);
      }
      break;
    }
    case 10: {
      Surface source = in.MakeABitmap();
      if (!source) break;
      Xlate xlate = MakeXlateForBitmap(source);
      Clip clip = in.MakeAClip(nullptr);
      // Corners within 512 pixels of the page's corner, as the other bitmap calls' rectangles.
      POINTFIX corners[3];
      for (POINTFIX& corner : corners) corner = {in.Short() / 4, in.Short() / 4};
      RECTL from = in.Rect();
      POINTL origin{0, 0};
      PlgBlt(page, source, nullptr, clip, xlate, nullptr, &origin, corners, &from, nullptr,
             HALFTONE);
      break;
    }
    case 11: {
      Surface source = in.MakeABitmap();
      if (!source) break;
      Xlate xlate = MakeXlateForBitmap(source);
      Clip clip = in.MakeAClip(nullptr);
      RECTL target = in.SmallRect();
      RECTL from = in.Rect();
      if (in.Byte() % 2 == 0) {
        TransparentBlt(page, source, clip, xlate, &target, &from, in.Colour(), 0);
      } else {
        BLENDOBJ blend{{AC_SRC_OVER, 0, in.Byte(), static_cast<BYTE>(in.Byte() % 2)}};
        AlphaBlend(page, source, clip, xlate, &target, &from, &blend);
      }
      break;
    }
    default: {
      FontDescription font;
      font.face = in.Byte() % 2 == 0 ? "DejaVu Sans" : "Liberation Serif";
      font.height = in.Byte() % 200 + 1;
      font.escapement = (in.Byte() % 8) * 450;
      std::string text(in.Byte() % 12, ' ');
      for (char& c : text) c = static_cast<char>(in.Byte() % 95 + 32);
      TextPlacement placement;
      placement.origin = in.PointL();
      placement.batchSize = in.Byte() % 4;
      const auto objects = TextObjects::Make(text, font, placement);
      if (objects == nullptr) break;
      Brush fore = MakeSolidBrush(in.Colour());
      Brush opaque = in.Byte() % 2 == 0 ? MakeSolidBrush(in.Colour()) : Brush{};
      Clip clip = in.MakeAClip(nullptr);
      RECTL opaqueRect = in.Rect();
      TextOut(page, objects->strobj(), objects->fontobj(), clip, nullptr,
              opaque ? &opaqueRect : nullptr, fore, opaque, &brushOrigin, 0x0D0D);
      break;
    }
  }
}

void Run(const std::uint8_t* data, size_t size) {
  InputReader reader(data, size);
  CallReader in(reader);
  FuzzDevice device;
  // A square page of 100 mm at 300 dpi: every call reaches off it, and the host's page
  // surface stays small enough to start afresh for each input.
  device.job().description.resolution = 300;
  DEVMODEW& paper = device.job().devmode.publicDevmode;
  paper.dmPaperSize = DMPAPER_USER;
  paper.dmPaperWidth = 1000;
  paper.dmPaperLength = 1000;
  paper.dmPrintQuality = 300;
  paper.dmYResolution = 300;
  device.Create(kColorModeColour);
  if (!device.Enable()) return;
  device.devobj()->pPublicDM->dmPrintQuality = 300;
  device.devobj()->pPublicDM->dmYResolution = 300;
  PdevOf(device.devobj())->vectorEnabled = 1;
  SURFOBJ* page = device.device().surface();
  RegisterDriverHooks(hookTable, kHookCount, page);
  const size_t objectsAtStart = LiveEngineObjectCount();
  device.device().spool().Clear();

  for (int calls = 0; calls < 12; ++calls) {
    const std::uint8_t which = reader.Byte();
    if (which == 0) break;
    Play(in, page, which - 1);
  }

  RegisterDriverHooks(nullptr, 0, nullptr);
  if (LiveEngineObjectCount() != objectsAtStart) Finding("engine objects left behind");
  std::string error;
  for (const auto& block : test::DecodeRaster(device.device().spool().Text(), 24, &error)) {
    if (!block.ended) Finding("a raster block left open");
  }
  if (!error.empty()) Finding(error.c_str());
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
