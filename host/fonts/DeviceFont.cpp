/*
 * Prints a string in one of the printer's own fonts: it reads the font and the glyphs, turns the
 * characters into codes, fills the size into the selection command, then writes a cursor move and
 * one code byte per glyph. Each check that can refuse comes before the first append, so a false
 * answer leaves the output as it was.
 */
#include "fonts/DeviceFont.h"

#include <cstdio>
#include <vector>

namespace vq::host::fonts {
namespace {

// Whether a selection command chooses a symbol set (ESC ( followed by a number and its letter).
bool ChoosesSymbolSet(const std::string& command) {
  for (size_t at = command.find("\x1b("); at != std::string::npos;
       at = command.find("\x1b(", at + 1)) {
    size_t end = at + 2;
    while (end < command.size() && command[end] >= '0' && command[end] <= '9') ++end;
    // At least one digit is needed, so "ESC(s0p" does not count while "ESC(8U" does. X is left out
    // because "ESC(3X" picks a font by its id.
    if (end > at + 2 && end < command.size() && command[end] >= 'A' && command[end] <= 'Z' &&
        command[end] != 'X') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool DeviceFontText(STROBJ* text, FONTOBJ* font, const std::string& selection,
                    const PrintPlacement& placement, std::string* out, std::string* why) {
  FontObjectFacts facts;
  if (text == nullptr || !QueryFontObject(font, &facts)) {
    *why = "the font is not one the platform can read";
    return false;
  }
  if (facts.escapement != 0) {
    *why = "the text is turned";
    return false;
  }
  const LONG dpi = placement.dpi > 0 ? placement.dpi : 600;
  // Rounded to quarter points: 52 pixels at 600 dpi are 6.24 points and go as 6.25. One pixel
  // rounds to 0 and is refused below.
  const double points = QuarterPoints(facts.emPixels, dpi);
  if (points < 0.25 || points > 999.75) {
    *why = "the glyphs are too large or too small for a device font";
    return false;
  }
  std::vector<GLYPHPOS> glyphs;
  if (!StringGlyphs(text, &glyphs)) {
    *why = "the string's glyphs cannot be read";
    return false;
  }
  // When characters and glyphs do not pair up, this gives a zero for each glyph, so the loop below
  // refuses the string; otherwise codes[i] belongs to glyphs[i].
  const std::u32string characters = StringCharacters(text, glyphs.size());
  std::string codes;
  for (const char32_t c : characters) {
    const std::uint32_t code = WindowsLatin1Code(c);
    if (code == 0) {
      *why = "a glyph stands for no character of the device font";
      return false;
    }
    codes.push_back(static_cast<char>(code));
  }
  char size[32];
  std::snprintf(size, sizeof size, "%.2f", points);
  std::string command;
  for (size_t i = 0; i < selection.size(); ++i) {
    // Only the "#" is replaced; the letter is copied on the next pass, so "#V" becomes "12.00V" at
    // 12 points.
    if (selection[i] == '#' && i + 1 < selection.size() &&
        (selection[i + 1] == 'V' || selection[i + 1] == 'v')) {
      command += size;
    } else {
      command.push_back(selection[i]);
    }
  }
  // The characters go as Windows Latin 1 codes: a command that chooses no symbol set gets
  // that one (19U) before it.
  if (!ChoosesSymbolSet(command)) *out += "\x1b(19U";
  *out += command;
  bool placed = false;
  LONG line = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const POINTL at = glyphs[i].ptl;
    const long long x = static_cast<long long>(at.x) - placement.cursorOrigin.x;
    if (!placed || at.y != line) {
      *out += "\x1b*p" + std::to_string(x) + "x" +
              std::to_string(static_cast<long long>(at.y) - placement.cursorOrigin.y) + "Y";
    } else {
      *out += "\x1b*p" + std::to_string(x) + "X";
    }
    placed = true;
    line = at.y;
    out->push_back(codes[i]);
  }
  return true;
}

}  // namespace vq::host::fonts
