// A font file of the machine's font table, as the font services read it: made from a
// LOGFONTW, selected into a screen DC, asked for its file data, tables, metrics, widths and
// glyph bitmaps, and made into the text objects the text hooks read. A damaged file gives no
// font; a font that is made answers within the buffers it is given, hands out the file as it
// lies, and leaves no object behind.
//
// Input: the em height (a byte), the escapement (a byte, in steps of 15 degrees), a byte of
// flags (bit 0: bold, bit 1: italic), then the font file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "gdi/fonts.h"
#include "gdi/textobjects.h"

namespace vq::fuzz {
namespace {

constexpr char kFace[] = "Fuzz Face";

// Every character of the text ends up here; tables by their tags as they lie in the file.
constexpr char16_t kText[] = u"Ag 09 \u00c4\u20ac\U0001F600.";
constexpr DWORD Tag(const char (&t)[5]) {
  return DWORD(std::uint8_t(t[0])) | DWORD(std::uint8_t(t[1])) << 8 |
         DWORD(std::uint8_t(t[2])) << 16 | DWORD(std::uint8_t(t[3])) << 24;
}

void AskTheFont(HDC dc, const std::vector<std::uint8_t>& file) {
  const DWORD whole = GetFontData(dc, 0, 0, nullptr, 0);
  if (whole != GDI_ERROR) {
    if (whole != file.size()) Finding("the file's size is not the font's data");
    std::vector<std::uint8_t> data(whole);
    if (GetFontData(dc, 0, 0, data.data(), whole) != whole || data != file) {
      Finding("the font's data is not its file");
    }
  }
  for (DWORD table : {Tag("head"), Tag("cmap"), Tag("glyf"), Tag("name"), Tag("OS/2")}) {
    const DWORD available = GetFontData(dc, table, 0, nullptr, 0);
    if (available == GDI_ERROR) continue;
    if (available > file.size()) Finding("a table longer than the file");
    std::vector<std::uint8_t> part(available / 2 + 1);
    const DWORD got =
        GetFontData(dc, table, available / 2, part.data(), static_cast<DWORD>(part.size()));
    if (got != GDI_ERROR && got > part.size()) Finding("more table bytes than the buffer");
  }
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  WCHAR face[8];
  if (GetTextFaceW(dc, 8, face) > 7) Finding("a face name longer than its buffer");
  SIZE extent{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(kText),
                        static_cast<int>(std::size(kText) - 1), &extent);
  INT widths[40];
  GetCharWidth32W(dc, 0x20, 0x20 + 39, widths);

  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const MAT2 turned{{0, 0}, {0, 1}, {0, -1}, {0, 0}};
  for (UINT glyph = 0; glyph < 24; ++glyph) {
    const bool index = glyph < 12;
    const UINT code = index ? glyph : static_cast<UINT>(kText[glyph % (std::size(kText) - 1)]);
    const UINT format = GGO_BITMAP | (index ? GGO_GLYPH_INDEX : 0);
    const MAT2* matrix = glyph % 2 == 0 ? &identity : &turned;
    GLYPHMETRICS gm{};
    const DWORD bytes = GetGlyphOutlineW(dc, code, format, &gm, 0, nullptr, matrix);
    if (bytes == GDI_ERROR) continue;
    if (bytes > 64u << 20) Finding("a glyph bitmap beyond any page");
    const std::uint64_t rows = std::uint64_t{(gm.gmBlackBoxX + 31) / 32 * 4} * gm.gmBlackBoxY;
    if (rows != bytes) Finding("a glyph bitmap not the size of its black box");
    std::vector<std::uint8_t> bitmap(bytes);
    if (GetGlyphOutlineW(dc, code, format, &gm, bytes, bitmap.data(), matrix) != bytes) {
      Finding("a glyph bitmap answers another size the second time");
    }
    if (bytes > 0 &&
        GetGlyphOutlineW(dc, code, format, &gm, bytes - 1, bitmap.data(), matrix) != GDI_ERROR) {
      Finding("a glyph bitmap into a buffer too small");
    }
  }
}

void TextObjectsOf(std::uint8_t height, LONG escapement, bool bold, bool italic) {
  FontDescription font;
  font.face = kFace;
  font.height = height;
  font.weight = bold ? FW_BOLD : FW_NORMAL;
  font.italic = italic;
  font.escapement = escapement;
  TextPlacement placement;
  placement.origin = {40, 300};
  placement.batchSize = 3;
  const auto objects = TextObjects::Make(std::u16string_view(kText), font, placement);
  if (objects == nullptr) return;
  STROBJ_vEnumStart(objects->strobj());
  ULONG count = 0;
  GLYPHPOS* positions = nullptr;
  for (BOOL more = TRUE; more;) {
    more = STROBJ_bEnum(objects->strobj(), &count, &positions);
    for (ULONG i = 0; i < count; ++i) {
      HGLYPH glyph = positions[i].hg;
      GLYPHDATA* data = nullptr;
      if (FONTOBJ_cGetGlyphs(objects->fontobj(), FO_GLYPHBITS, 1, &glyph,
                             reinterpret_cast<PVOID*>(&data)) != 1) {
        continue;
      }
      const GLYPHBITS* bits = data->gdf.pgb;
      if (bits == nullptr) Finding("a glyph without its bitmap");
      const SIZEL size = bits->sizlBitmap;
      if (size.cx < 0 || size.cy < 0) Finding("a glyph bitmap of negative size");
      // Reading the last row's last byte shows a bitmap shorter than its size.
      if (size.cx > 0 && size.cy > 0) {
        volatile BYTE last = bits->aj[(size.cx + 7) / 8 * size.cy - 1];
        (void)last;
      }
    }
  }
  if (IFIMETRICS* ifi = FONTOBJ_pifi(objects->fontobj())) {
    if (ifi->dpwszFaceName <= 0 || static_cast<ULONG>(ifi->dpwszFaceName) >= ifi->cjThis) {
      Finding("the face name outside the metrics");
    }
  }
}

void Run(const std::uint8_t* data, size_t size) {
  InputReader reader(data, size);
  const std::uint8_t height = reader.Byte();
  const LONG escapement = (reader.Byte() % 24) * 150;
  const std::uint8_t flags = reader.Byte();
  const std::vector<std::uint8_t> file = reader.Rest();

  ResetEnvironment();
  const size_t objectsAtStart = LiveGdiObjectCount();
  const size_t blocksAtStart = LiveHeapBlocks();
  const std::string path = "/tmp/vq-fuzz-font-" + std::to_string(getpid()) + ".ttf";
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
  } else {
    Finding("cannot write the font file");
  }
  CurrentEnvironment().system.SetFont(kFace, path);

  FontDescription description;
  description.face = kFace;
  description.height = height;
  description.weight = (flags & 1) != 0 ? FW_BOLD : FW_NORMAL;
  description.italic = (flags & 2) != 0;
  description.escapement = escapement;
  const LOGFONTW logfont = LogFontFor(description);
  if (HFONT font = CreateFontIndirectW(&logfont)) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    if (old == nullptr) Finding("a font made cannot be selected");
    AskTheFont(dc, file);
    SelectObject(dc, old);
    if (!DeleteObject(font)) Finding("a font cannot be freed");
    ReleaseDC(nullptr, dc);
  }
  TextObjectsOf(height, escapement, (flags & 1) != 0, (flags & 2) != 0);
  std::remove(path.c_str());
  if (LiveGdiObjectCount() != objectsAtStart) Finding("font objects left behind");
  if (LiveHeapBlocks() != blocksAtStart) Finding("heap blocks left behind");
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
