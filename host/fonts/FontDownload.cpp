#include "fonts/FontDownload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fonts/BitmapFont.h"
#include "win32/text.h"

namespace vq::host::fonts {
namespace {

// Character codes 32 to 255 (DEL left out) carry glyphs; the control codes below stay the
// printer's. Composite glyphs' parts go under code 65535, which no text prints.
constexpr std::uint32_t kCodesPerFont = 223;
constexpr std::uint32_t kComponentCode = 65535;
bool Printable(std::uint32_t code) { return code >= 32 && code <= 255 && code != 127; }

// How far the printer's pen may lie from a glyph's position before the glyph is placed anew.
constexpr double kDriftPixels = 0.75;

std::span<const std::uint8_t> TableOf(FONTOBJ* font, const char (&tag)[5]) {
  const BYTE* data = nullptr;
  size_t size = 0;
  if (!FontObjectTable(font, tag, &data, &size)) return {};
  return {data, size};
}

}  // namespace

bool StringGlyphs(STROBJ* text, std::vector<GLYPHPOS>* glyphs) {
  glyphs->clear();
  STROBJ_vEnumStart(text);
  for (bool more = true; more;) {
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    more = STROBJ_bEnum(text, &count, &batch) != FALSE;
    if (count > 0 && batch == nullptr) return false;
    glyphs->insert(glyphs->end(), batch, batch + count);
  }
  return true;
}

std::u32string StringCharacters(STROBJ* text, size_t glyphs) {
  std::u32string characters;
  if ((text->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0) {
    StringObjectCharacters(text, &characters);
  } else if (text->pwszOrg != nullptr) {
    size_t units = 0;
    while (units < 4 * glyphs + 4 && text->pwszOrg[units] != 0) ++units;
    characters = Utf16ToCodePoints(std::u16string_view(text->pwszOrg, units));
  }
  if (characters.size() != glyphs) characters.assign(glyphs, 0);
  return characters;
}

std::uint32_t WindowsLatin1Code(char32_t character) {
  static const std::map<char32_t, std::uint32_t> codes = [] {
    std::map<char32_t, std::uint32_t> table;
    std::string bytes;
    for (std::uint32_t code = 32; code <= 255; ++code) bytes.push_back(static_cast<char>(code));
    const std::u16string text = CodePageToUtf16(1252, bytes);
    for (size_t i = 0; i < text.size() && i < bytes.size(); ++i) {
      const char32_t c = text[i];
      // The control codes keep no character, whichever code they sit at.
      if (i + 32 != 127 && !(c >= 0x7F && c < 0xA0)) {
        table.emplace(c, 32 + static_cast<std::uint32_t>(i));
      }
    }
    return table;
  }();
  const auto found = codes.find(character);
  return found != codes.end() ? found->second : 0;
}

double QuarterPoints(LONG emPixels, LONG dpi) { return std::round(emPixels * 72.0 * 4 / dpi) / 4; }

void FontDownloads::SelectTarget(std::uint32_t id, std::string* out) {
  if (target_ == id) return;
  *out += "\x1b*c" + std::to_string(id) + "D";
  target_ = id;
}

FontDownloads::Face* FontDownloads::FaceFor(FONTOBJ* font, const FontObjectFacts& facts) {
  // The same file under the same name is the same font, whichever font object carries it.
  const std::span<const std::uint8_t> head = TableOf(font, "head");
  const std::span<const std::uint8_t> glyf = TableOf(font, "glyf");
  const std::string name = Utf16ToUtf8(facts.faceName) + "|" + Utf16ToUtf8(facts.styleName);
  char stamp[64] = "";
  if (head.size() >= 54 && !glyf.empty()) {
    std::snprintf(stamp, sizeof stamp, "|%02x%02x%02x%02x|%zu", head[8], head[9], head[10],
                  head[11], glyf.size());
  }
  const std::string file = name + stamp;
  bool outline = stamp[0] != '\0' && !facts.simulatedBold && !facts.simulatedItalic &&
                 unscalable_.count(file) == 0;
  // The printer turns a bitmap font upside down with its print direction but not on its side:
  // a bitmap font's characters turned by one or three quarters are a font of their own.
  char size[64];
  std::snprintf(size, sizeof size, "|%d%d|%ld px|%ld", facts.simulatedBold ? 1 : 0,
                facts.simulatedItalic ? 1 : 0, static_cast<long>(facts.emPixels),
                static_cast<long>(facts.escapement / 900 % 2 != 0 ? facts.escapement : 0));
  if (outline) {
    if (const auto found = faces_.find(file); found != faces_.end()) return found->second.get();
  } else if (const auto found = faces_.find(file + size); found != faces_.end()) {
    return found->second.get();
  }
  auto face = std::make_unique<Face>();
  // A TrueType font whose tables do not hold together or are too large for a soft font's
  // header goes as bitmaps, which the font services draw as they can.
  std::string header, reason;
  if (outline &&
      !(face->font.Load([font](const char(&tag)[5]) { return TableOf(font, tag); }, &reason) &&
        face->font.HeaderCommand("", kSymbolSetText, &header, &reason))) {
    unscalable_.insert(file);
    return FaceFor(font, facts);
  }
  face->bitmap = !outline;
  face->emPixels = facts.emPixels;
  for (const char c : Utf16ToUtf8(facts.faceName)) {
    if (face->name.size() < 16 && c >= 0x20 && c < 0x7F) face->name.push_back(c);
  }
  Face* result = face.get();
  faces_.emplace(outline ? file : file + size, std::move(face));
  return result;
}

bool FontDownloads::MakeRoom(size_t bytes, std::string* out) {
  while (held_ + bytes > budget_) {
    SoftFont* oldest = nullptr;
    for (auto& [key, face] : faces_) {
      for (SoftFont& bank : face->banks) {
        if (bank.present && bank.lastUse < clock_ &&
            (oldest == nullptr || bank.lastUse < oldest->lastUse)) {
          oldest = &bank;
        }
      }
    }
    if (oldest == nullptr) return false;
    SelectTarget(oldest->id, out);
    *out += "\x1b*c2F";
    held_ -= oldest->bytes;
    oldest->present = false;
    oldest->bytes = 0;
    oldest->codes.clear();
    oldest->components.clear();
    oldest->used.clear();
  }
  return true;
}

bool FontDownloads::Place(Face& face, FONTOBJ* font, std::uint32_t glyph, char32_t character,
                          int quarters, size_t* bankIndex, std::uint32_t* code, std::string* out,
                          std::string* why) {
  for (size_t b = 0; b < face.banks.size(); ++b) {
    SoftFont& bank = face.banks[b];
    const auto known = bank.codes.find(glyph);
    if (bank.present && known != bank.codes.end()) {
      bank.lastUse = clock_;
      *bankIndex = b;
      *code = known->second;
      return true;
    }
  }
  // A glyph whose character Windows Latin 1 has goes under that character's code in a font of
  // such codes; where none of those has the code free (another glyph of the same character),
  // or the glyph's character is not known, under a free code of a font of glyph codes.
  std::uint32_t own = WindowsLatin1Code(character);
  const auto fits = [&](const SoftFont& bank) {
    if (bank.text != (own != 0)) return false;
    if (!bank.present) return true;  // sent again from nothing
    return own != 0 ? !bank.used[own] : bank.codes.size() < kCodesPerFont;
  };
  size_t b = 0;
  while (b < face.banks.size() && !fits(face.banks[b])) ++b;
  if (b == face.banks.size() && own != 0 &&
      std::any_of(face.banks.begin(), face.banks.end(), [](const SoftFont& f) { return f.text; })) {
    own = 0;
    b = 0;
    while (b < face.banks.size() && !fits(face.banks[b])) ++b;
  }
  if (b == face.banks.size()) {
    face.banks.emplace_back();
    face.banks.back().id = nextId_++;
    face.banks.back().text = own != 0;
  }
  SoftFont& bank = face.banks[b];
  bank.lastUse = clock_;
  const auto send = [&](const std::string& command) {
    if (!MakeRoom(command.size(), out)) {
      *why = "the font does not fit the printer's font memory";
      return false;
    }
    SelectTarget(bank.id, out);
    *out += command;
    bank.bytes += command.size();
    held_ += command.size();
    return true;
  };
  if (!bank.present) {
    std::string header;
    const std::uint16_t symbolSet = bank.text ? kSymbolSetText : kSymbolSetGlyphs;
    if (face.bitmap) {
      header = BitmapHeaderCommand(face.name, face.emPixels, dpi_, symbolSet);
    } else if (!face.font.HeaderCommand(face.name, symbolSet, &header, why)) {
      return false;
    }
    if (!send(header)) return false;
    bank.present = true;
    bank.components.assign(face.font.glyphCount(), false);
    bank.used.assign(256, false);
  }
  std::vector<std::uint32_t> parts;
  if (!face.bitmap && !face.font.Components(glyph, &parts)) {
    *why = "a composite glyph of the font does not hold together";
    return false;
  }
  for (const std::uint32_t part : parts) {
    if (bank.components[part]) continue;
    std::string command;
    if (!face.font.CharacterCommand(kComponentCode, part, &command)) {
      *why = "a glyph is too large for a soft font";
      return false;
    }
    if (!send(command)) return false;
    bank.components[part] = true;
  }
  std::uint32_t assigned = own;
  if (assigned == 0) {
    assigned = 32;
    while (!Printable(assigned) || bank.used[assigned]) ++assigned;
  }
  std::string command;
  std::int32_t quarterDots = 0;
  RECTL box{0, 0, 0, 0};
  if (face.bitmap
          ? !BitmapCharacterCommand(font, glyph, quarters, assigned, &command, &quarterDots, &box)
          : !face.font.CharacterCommand(assigned, glyph, &command)) {
    *why = "a glyph is too large for a soft font";
    return false;
  }
  if (face.bitmap) {
    face.advances[glyph] = quarterDots;
    face.boxes[glyph] = box;
  }
  if (!send(command)) return false;
  bank.used[assigned] = true;
  bank.codes.emplace(glyph, assigned);
  *bankIndex = b;
  *code = assigned;
  return true;
}

bool FontDownloads::Print(STROBJ* text, FONTOBJ* font, const PrintPlacement& placement,
                          std::string* out, std::string* why, std::vector<RECTL>* inked) {
  FontObjectFacts facts;
  if (text == nullptr || !QueryFontObject(font, &facts)) {
    *why = "the font is not one the platform can read";
    return false;
  }
  // A quarter turn prints in the printer's print direction of that turn; any other turn the
  // printer cannot give its characters.
  if (facts.escapement % 900 != 0) {
    *why = "the text is turned";
    return false;
  }
  int quarters = static_cast<int>(facts.escapement / 900) % 4;
  const LONG dpi = placement.dpi > 0 ? placement.dpi : 600;
  dpi_ = dpi;
  Face* face = FaceFor(font, facts);
  // Bitmap characters on their side print as the font services turned them, upright on the
  // page, each placed where the string puts it.
  if (face->bitmap && quarters % 2 != 0) quarters = 0;
  const double points = QuarterPoints(facts.emPixels, dpi);
  if (face->bitmap ? facts.emPixels < 1 || facts.emPixels > 4096
                   : points < 0.25 || points > 999.75) {
    *why = "the glyphs are too large or too small for a soft font";
    return false;
  }

  std::vector<GLYPHPOS> glyphs;
  if (!StringGlyphs(text, &glyphs)) {
    *why = "the string's glyphs cannot be read";
    return false;
  }
  for (const GLYPHPOS& glyph : glyphs) {
    if (face->bitmap) break;  // a bitmap's size is known when it is had
    const auto outline = face->font.Outline(glyph.hg);
    if (!outline) {
      *why = "a glyph is not in the font";
      return false;
    }
    if (outline->size() + 10 > kMaxCharacterCommandBytes) {
      *why = "a glyph is too large for a soft font";
      return false;
    }
  }

  // The downloads first (a font this string uses is never deleted for another it uses), then
  // the text.
  ++clock_;
  target_ = 0;  // another writer may have chosen a font for download since
  const std::u32string characters = StringCharacters(text, glyphs.size());
  std::vector<std::pair<size_t, std::uint32_t>> placed(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (!Place(*face, font, glyphs[i].hg, characters[i], quarters, &placed[i].first,
               &placed[i].second, out, why)) {
      return false;
    }
  }
  char size[32];
  std::snprintf(size, sizeof size, "%.2f", points);
  const double scale = face->bitmap ? 0.25 : points * dpi / 72.0 / face->font.unitsPerEm();
  // The pen moves along the turned baseline: `along` is a position's distance on it and
  // `across` its line. Positions are placed in the upright frame (the cursor keeps its place on
  // paper when the print direction changes), the characters printed in the turned one.
  const auto along = [quarters](POINTL p) -> long long {
    return quarters == 0   ? p.x
           : quarters == 1 ? -static_cast<long long>(p.y)
           : quarters == 2 ? -static_cast<long long>(p.x)
                           : p.y;
  };
  const auto across = [quarters](POINTL p) -> long long { return quarters % 2 == 0 ? p.y : p.x; };
  const std::string direction = "\x1b&a" + std::to_string(90 * quarters) + "P";
  bool turned = false;  // the printer's print direction is the text's
  size_t selected = face->banks.size();
  bool penKnown = false;
  double pen = 0;
  long long line = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const auto [bank, code] = placed[i];
    if (bank != selected) {
      if (!face->bitmap) *out += "\x1b(s" + std::string(size) + "V";
      *out += "\x1b(" + std::to_string(face->banks[bank].id) + "X";
      selected = bank;
    }
    const POINTL at = glyphs[i].ptl;
    const long long x = static_cast<long long>(at.x) - placement.cursorOrigin.x;
    const long long y = static_cast<long long>(at.y) - placement.cursorOrigin.y;
    const bool newLine = !penKnown || across(at) != line;
    if (newLine || std::abs(pen - static_cast<double>(along(at))) > kDriftPixels) {
      if (turned) *out += "\x1b&a0P";
      turned = false;
      if (newLine) {
        *out += "\x1b*p" + std::to_string(x) + "x" + std::to_string(y) + "Y";
      } else if (quarters % 2 == 0) {
        *out += "\x1b*p" + std::to_string(x) + "X";
      } else {
        *out += "\x1b*p" + std::to_string(y) + "Y";
      }
      pen = static_cast<double>(along(at));
      line = across(at);
      penKnown = true;
    }
    if (quarters != 0 && !turned) {
      *out += direction;
      turned = true;
    }
    out->push_back(static_cast<char>(code));
    pen += (face->bitmap ? face->advances[glyphs[i].hg] : face->font.Advance(glyphs[i].hg)) * scale;
  }
  if (turned) *out += "\x1b&a0P";
  if (inked != nullptr) AddInked(*face, glyphs, quarters, scale, inked);
  return true;
}

void FontDownloads::AddInked(const Face& face, const std::vector<GLYPHPOS>& glyphs, int quarters,
                             double scale, std::vector<RECTL>* inked) const {
  const auto turn = [quarters](double u, double v) { return TurnedOnPage(u, v, quarters); };
  static constexpr double kFar = 1 << 30;
  RECTL run{0, 0, 0, 0};
  const GLYPHPOS* before = nullptr;
  for (const GLYPHPOS& glyph : glyphs) {
    double left = 0, top = 0, right = 0, bottom = 0;
    if (face.bitmap) {
      const auto found = face.boxes.find(glyph.hg);
      if (found == face.boxes.end()) continue;
      left = found->second.left, top = found->second.top;
      right = found->second.right, bottom = found->second.bottom;
    } else {
      std::int16_t box[4];
      if (!face.font.Box(glyph.hg, box)) continue;
      left = box[0] * scale, right = box[2] * scale;
      top = -box[3] * scale, bottom = -box[1] * scale;
    }
    double x0 = kFar, y0 = kFar, x1 = -kFar, y1 = -kFar;
    for (const double u : {left, right}) {
      for (const double v : {top, bottom}) {
        const auto [x, y] = turn(u, v);
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    // Two pixels round it for the printer's rounding; the box stays within the plane's reach.
    const auto at = [](double value) { return static_cast<LONG>(std::clamp(value, -kFar, kFar)); };
    const RECTL ink{at(std::floor(glyph.ptl.x + x0) - 2), at(std::floor(glyph.ptl.y + y0) - 2),
                    at(std::ceil(glyph.ptl.x + x1) + 2), at(std::ceil(glyph.ptl.y + y1) + 2)};
    const bool sameLine = before != nullptr && (quarters % 2 == 0 ? before->ptl.y == glyph.ptl.y
                                                                  : before->ptl.x == glyph.ptl.x);
    if (!sameLine && run.right > run.left) inked->push_back(run);
    run = sameLine && run.right > run.left
              ? RECTL{std::min(run.left, ink.left), std::min(run.top, ink.top),
                      std::max(run.right, ink.right), std::max(run.bottom, ink.bottom)}
              : ink;
    before = &glyph;
  }
  if (run.right > run.left) inked->push_back(run);
}

std::string FontDownloads::DeleteAll() {
  std::string out;
  for (auto& [key, face] : faces_) {
    for (const SoftFont& bank : face->banks) {
      if (bank.present) out += "\x1b*c" + std::to_string(bank.id) + "D\x1b*c2F";
    }
  }
  faces_.clear();
  held_ = 0;
  return out;
}

}  // namespace vq::host::fonts
