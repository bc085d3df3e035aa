// A TrueType font as the printer takes it: the tables a scalable soft font carries as its
// global data, the glyph outlines that go one by one as characters, and the advances the
// printer moves its cursor by. The tables are copied out of the font services, so the font
// outlives the font object it was read from.
//
// The tables come from a document or a font file and may be damaged: every offset and length
// is checked, and what does not hold together is refused rather than sent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vq::host::fonts {

// The bytes of one table by its tag ("glyf"); empty when the font has no such table.
using TableSource = std::function<std::span<const std::uint8_t>(const char (&tag)[5])>;

// The largest byte count of one character download command, and of a font header command.
inline constexpr std::uint32_t kMaxCharacterCommandBytes = 32767;
inline constexpr std::uint32_t kMaxHeaderCommandBytes = 65535;

// The symbol sets of the soft fonts: 19U (Windows Latin 1), where each character's code is
// the one Windows Latin 1 gives its character, so that the printed codes read as the text;
// and 1023X, a set no character set has, where the codes stand for glyphs and no character.
// The characters carry their glyphs either way.
inline constexpr std::uint16_t kSymbolSetText = 19 * 32 + ('U' - 64);
inline constexpr std::uint16_t kSymbolSetGlyphs = 1023 * 32 + ('X' - 64);

class TrueTypeFont {
 public:
  // False, with the reason, when the font lacks a table the printer needs or a table does not
  // hold together.
  bool Load(const TableSource& tables, std::string* why);

  std::uint16_t unitsPerEm() const { return unitsPerEm_; }
  std::uint32_t glyphCount() const { return glyphCount_; }
  // The advance of a glyph along the baseline in font units, as the printer reads it from
  // "hmtx".
  std::uint16_t Advance(std::uint32_t glyph) const;
  // A glyph's outline data; none for a glyph the font does not have or whose data lies
  // outside "glyf". An empty glyph (a space) has no bytes.
  std::optional<std::span<const std::uint8_t>> Outline(std::uint32_t glyph) const;
  // A glyph's box from its outline's header, in font units (y upward): left, bottom, right,
  // top; false for a glyph without an outline (a space) or not in the font.
  bool Box(std::uint32_t glyph, std::int16_t box[4]) const;
  // The glyphs a composite glyph is made of, at any depth (the glyph itself excluded); false
  // when its component records do not hold together.
  bool Components(std::uint32_t glyph, std::vector<std::uint32_t>* components) const;

  // The soft font header command (format 15) with its segments, for the font ID selected
  // for download; false when the global data would not fit one command.
  bool HeaderCommand(const std::string& name, std::uint16_t symbolSet, std::string* out,
                     std::string* why) const;
  // The character command (class 15) for glyph `glyph` under character code `code` of the
  // font selected for download; false when its outline does not fit one command.
  bool CharacterCommand(std::uint32_t code, std::uint32_t glyph, std::string* out) const;

 private:
  std::map<std::string, std::vector<std::uint8_t>> tables_;  // the tables the printer needs
  std::vector<std::uint8_t> glyf_;
  std::vector<std::uint32_t> loca_;  // glyphCount_ + 1 offsets into glyf_
  std::uint16_t unitsPerEm_ = 0;
  std::uint32_t glyphCount_ = 0;
  std::uint32_t metricsCount_ = 0;  // "hhea" numberOfHMetrics
  std::uint16_t avgWidth_ = 0, widthClass_ = 5, cellWidth_ = 0;
  std::uint8_t selection_ = 0;
  std::uint8_t panose_[10] = {};
};

}  // namespace vq::host::fonts
