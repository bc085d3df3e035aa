#include "PdfText.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "gdi/fonts.h"
#include "gdi/textobjects.h"

namespace vq::input {
namespace {

// FNV-1a over the bytes.
std::uint64_t HashOf(const unsigned char* data, size_t size, std::uint64_t hash) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
  return hash;
}

struct KnownFont {
  std::optional<std::u16string> face;  // none: the platform cannot read it
  std::set<int> glyphs;                // glyph indices the font has been seen to draw
  std::set<int> missing;               // and those it cannot
  HDC dc = nullptr;
  HFONT font = nullptr;
};

// The fonts one document handed to the platform, by their bytes' hash; and a quick look-up by
// the MuPDF font object, checked against the bytes' size and ends.
struct DocumentFonts {
  unsigned serial = 0;  // the document's number among those printed by this process
  std::map<std::uint64_t, KnownFont> byHash;
  std::map<std::tuple<const fz_font*, size_t, std::uint64_t>, std::uint64_t> byObject;
};
// Each document's fonts by its MuPDF context, which is the document's own.
struct FontTable {
  std::mutex lock;
  std::map<const fz_context*, DocumentFonts> byContext;
  unsigned documents = 0;
};
FontTable& Fonts() {
  static FontTable* table = new FontTable();
  return *table;
}

KnownFont* FontFor(fz_context* ctx, fz_font* font, std::string* warning) {
  fz_buffer* buffer = font->buffer;
  if (buffer == nullptr) return nullptr;
  unsigned char* data = nullptr;
  const size_t size = fz_buffer_storage(ctx, buffer, &data);
  if (data == nullptr || size < 4) return nullptr;
  const size_t edge = std::min<size_t>(size, 256);
  const std::uint64_t quick =
      HashOf(data + size - edge, edge, HashOf(data, edge, 0xcbf29ce484222325ull));
  FontTable& fonts = Fonts();
  const auto [entry, added] = fonts.byContext.try_emplace(ctx);
  DocumentFonts& table = entry->second;
  if (added) table.serial = ++fonts.documents;
  const auto key = std::make_tuple(static_cast<const fz_font*>(font), size, quick);
  if (const auto found = table.byObject.find(key); found != table.byObject.end())
    return &table.byHash[found->second];
  const std::uint64_t hash = HashOf(data, size, 0xcbf29ce484222325ull);
  table.byObject[key] = hash;
  if (const auto found = table.byHash.find(hash); found != table.byHash.end())
    return &found->second;
  KnownFont& known = table.byHash[hash];
  // The face names the document too: another document's font of the same bytes is released
  // with that document.
  char name[32];
  std::snprintf(name, sizeof name, "Doc %x %016llx", table.serial,
                static_cast<unsigned long long>(hash));
  const std::u16string face(name, name + std::char_traits<char>::length(name));
  if (AddPrivateFont(face, data, size)) {
    LOGFONTW request{};
    request.lfHeight = -100;
    request.lfWeight = FW_NORMAL;
    std::copy(face.begin(), face.end(), request.lfFaceName);
    known.font = CreateFontIndirectW(&request);
    known.dc = known.font != nullptr ? GetDC(nullptr) : nullptr;
    if (known.dc != nullptr && SelectObject(known.dc, known.font) != nullptr) {
      known.face = face;
    } else {
      if (known.dc != nullptr) ReleaseDC(nullptr, known.dc);
      if (known.font != nullptr) DeleteObject(known.font);
      known.dc = nullptr;
      known.font = nullptr;
      RemovePrivateFont(face);
    }
  }
  if (!known.face) {
    *warning = std::string("the embedded font ") + fz_font_name(ctx, font) +
               " could not be read; its text is drawn as outlines";
  }
  return &known;
}

// Whether the font draws the glyph, asked once per glyph.
bool Draws(KnownFont& font, int glyph) {
  if (font.glyphs.count(glyph) != 0) return true;
  if (font.missing.count(glyph) != 0) return false;
  GLYPHMETRICS metrics{};
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const bool ok = GetGlyphOutlineW(font.dc, static_cast<UINT>(glyph), GGO_METRICS | GGO_GLYPH_INDEX,
                                   &metrics, 0, nullptr, &identity) != GDI_ERROR;
  (ok ? font.glyphs : font.missing).insert(glyph);
  return ok;
}

}  // namespace

void ReleaseDocumentFonts(fz_context* ctx) {
  FontTable& fonts = Fonts();
  std::lock_guard guard(fonts.lock);
  const auto found = fonts.byContext.find(ctx);
  if (found == fonts.byContext.end()) return;
  for (auto& [hash, known] : found->second.byHash) {
    if (known.dc != nullptr) ReleaseDC(nullptr, known.dc);
    if (known.font != nullptr) DeleteObject(known.font);
    if (known.face) RemovePrivateFont(*known.face);
  }
  fonts.byContext.erase(found);
}

bool MakeTextCalls(fz_context* ctx, const fz_text* text, fz_matrix ctm, ULONG colour,
                   std::vector<TextCall>* calls, std::string* warning) {
  if (text == nullptr) return false;
  std::lock_guard guard(Fonts().lock);
  std::vector<TextCall> made;
  for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
    if (span->font == nullptr || fz_font_t3_procs(ctx, span->font) != nullptr || span->wmode != 0)
      return false;
    // Glyphs at one size, upright or turned by a quarter: the glyph space's unit square goes
    // to an em square, its x axis along one of the page's axes (y downward on the page).
    const fz_matrix m = fz_concat(span->trm, ctm);
    const float em = std::max(std::abs(m.a), std::abs(m.b));
    const auto near = [em](float value, float want) {
      return std::abs(value - want) <= 0.002f * em;
    };
    int quarters = -1;
    if (near(m.a, em) && near(m.b, 0) && near(m.c, 0) && near(m.d, -em)) quarters = 0;
    if (near(m.a, 0) && near(m.b, -em) && near(m.c, -em) && near(m.d, 0)) quarters = 1;
    if (near(m.a, -em) && near(m.b, 0) && near(m.c, 0) && near(m.d, em)) quarters = 2;
    if (near(m.a, 0) && near(m.b, em) && near(m.c, em) && near(m.d, 0)) quarters = 3;
    if (!(em >= 1.0f && em < 16384.0f) || quarters < 0) return false;
    KnownFont* font = FontFor(ctx, span->font, warning);
    if (font == nullptr || !font->face) return false;
    TextCall run;
    host::DrawCall& call = run.call;
    call.kind = host::DrawCall::Kind::TextOut;
    call.font.face = std::string(font->face->begin(), font->face->end());
    call.font.height = static_cast<LONG>(std::lround(em));
    call.font.escapement = 900 * quarters;  // counter-clockwise on paper
    call.glyphIndices = true;
    call.foreground.kind = host::BrushSpec::Kind::Solid;
    call.foreground.colour = colour;
    bool first = true;
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& item = span->items[i];
      if (item.gid < 0) continue;
      if (item.gid > 0xFFFF || !Draws(*font, item.gid)) return false;
      const fz_point at = fz_transform_point(fz_make_point(item.x, item.y), ctm);
      if (!(std::abs(at.x) < 1e7f && std::abs(at.y) < 1e7f)) return false;
      const POINTL p{static_cast<LONG>(std::lround(at.x)), static_cast<LONG>(std::lround(at.y))};
      call.text.push_back(static_cast<char16_t>(item.gid));
      call.characters.push_back(item.ucs > 0 && item.ucs <= 0x10FFFF ? item.ucs : 0);
      call.positions.push_back(p);
      const LONG reach = static_cast<LONG>(std::ceil(em * 1.5f)) + 2;
      const RECTL box{p.x - reach, p.y - reach, p.x + reach, p.y + reach};
      if (first) {
        run.bounds = box;
        first = false;
      } else {
        run.bounds = {std::min(run.bounds.left, box.left), std::min(run.bounds.top, box.top),
                      std::max(run.bounds.right, box.right),
                      std::max(run.bounds.bottom, box.bottom)};
      }
    }
    if (!call.text.empty()) made.push_back(std::move(run));
  }
  for (auto& run : made) calls->push_back(std::move(run));
  return true;
}

}  // namespace vq::input
