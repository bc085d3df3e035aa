/*
 * Turns a printer stream of PJL lines, PCL escape sequences and VQ-GL/2 commands into a listing
 * with one line per command, text run or control byte. DumpStream hands the bytes to a
 * StreamReader, whose Run loop picks a reader by the current mode; the readers list what they
 * consume and switch the mode when the stream changes language. Font, compression and label state
 * gathered from earlier commands decides how later ones are shown. The first fault ends the
 * reading but keeps the lines listed so far, and DumpText joins the lines into one text.
 */
#include "dump/StreamDump.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "win32/text.h"

namespace vq::dump {
namespace {

constexpr std::uint8_t kEsc = 0x1b;
// The label terminator in force until a DT command names another; a reset, a universal exit, IN,
// DF and a DT without a character bring it back.
constexpr std::uint8_t kEtx = 0x03;
// Emit resizes the tag to this width, so a longer tag would be cut; the longest in use has four
// characters. Wider commands and offsets are not cut, they push the rest of their line to the
// right.
constexpr size_t kTagWidth = 6;
constexpr size_t kCommandWidth = 20;
constexpr size_t kOffsetWidth = 8;
// Longer numbers than this are no PCL value anyone writes; refusing them keeps a run of digits
// from becoming a line of megabytes.
constexpr size_t kMaxValueLength = 32;
// Counts above this are refused before they are compared with what remains.
constexpr std::uint64_t kMaxDataCount = std::numeric_limits<std::int32_t>::max();
// Compared as text, so an ESC% command is the universal exit for exactly these characters; another
// spelling of the same number is listed as an ordinary command.
constexpr std::string_view kUniversalExitValue = "-12345";

// A stream starts in kPcl. The universal exit leads to kPjl, which falls back to kPcl at an ENTER
// LANGUAGE line or at the first bytes that are not @PJL. ESC%...B enters kVector, and ESC%...A or
// ESC E leaves it for kPcl.
enum class Mode { kPcl, kPjl, kVector };

// Bytes from 0x80 count as printable here, so a text run in an 8-bit font stays in one TEXT line.
// AppendEscaped draws its line at 0x7f instead and writes those bytes as \xNN.
bool IsPrintable(std::uint8_t b) { return b >= 0x20 && b != 0x7f; }
bool IsLetter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }
// A parameter character that continues a combined escape sequence.
bool IsContinuing(std::uint8_t b) { return b >= 0x60 && b <= 0x7e; }
// A parameter character that ends an escape sequence.
bool IsTerminating(std::uint8_t b) { return b >= 0x40 && b <= 0x5e; }
// Tells whether a further value may begin here, which is part of how an open combined sequence is
// recognised.
bool StartsValue(std::uint8_t b) { return IsDigit(b) || b == '+' || b == '-' || b == '.'; }
// The upper-case form of a parameter character (0x60..0x7E become 0x40..0x5E).
char Upper(std::uint8_t b) { return static_cast<char>(IsContinuing(b) ? b - 0x20 : b); }
// Changes nothing but a to z. Upper also moves 0x60 and the signs from 0x7b to 0x7e, which is
// right for PCL parameter characters but would alter the bytes of a PJL line.
char UpperLetter(std::uint8_t b) { return static_cast<char>(b >= 'a' && b <= 'z' ? b - 0x20 : b); }

// Two lower-case digits without a prefix, so 0x0a becomes "0a"; callers add "\x" or a space
// themselves.
void AppendHex(std::string& out, std::uint8_t b) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += kDigits[b >> 4];
  out += kDigits[b & 0x0f];
}

// The escaped form of the listing: ESC by name, backslash doubled, other unprintable bytes
// (and bytes from 0x80) as \xNN.
void AppendEscaped(std::string& out, const std::uint8_t* p, size_t n, bool quoted = false) {
  for (size_t i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    if (b == kEsc) {
      out += "ESC";
    } else if (b == '\\') {
      // Doubling the backslash keeps a printed \x03 (listed as \\x03) apart from the single byte
      // 0x03 (listed as \x03).
      out += "\\\\";
    } else if (quoted && b == '"') {
      // The quote is escaped just for text that the listing itself puts between quotes, so that
      // its end stays recognisable.
      out += "\\\"";
    } else if (b >= 0x20 && b < 0x7f) {
      out += static_cast<char>(b);
    } else {
      out += "\\x";
      AppendHex(out, b);
    }
  }
}

// One row of the table below. The terminator is stored in upper case, so a parameter character
// must go through Upper before it is looked up.
struct PclName {
  char parameterised;
  char group;  // 0: the command has no group character
  char terminator;
  const char* name;
};

// The common PCL 5 commands, by parameterised character, group character and upper-case
// parameter character.
constexpr PclName kPclNames[] = {
    {'&', 'l', 'A', "page size"},
    {'&', 'l', 'O', "orientation"},
    {'&', 'l', 'E', "top margin"},
    {'&', 'l', 'F', "text length"},
    {'&', 'l', 'L', "perforation skip"},
    {'&', 'l', 'H', "paper source"},
    {'&', 'l', 'X', "number of copies"},
    {'&', 'l', 'S', "simplex/duplex"},
    {'&', 'l', 'U', "left offset registration"},
    {'&', 'l', 'Z', "top offset registration"},
    {'&', 'l', 'D', "line spacing"},
    {'&', 'l', 'C', "vertical motion index"},
    {'&', 'l', 'P', "page length"},
    {'&', 'l', 'M', "media type"},
    {'&', 'l', 'G', "output bin"},
    {'&', 'l', 'T', "job separation"},
    {'&', 'a', 'L', "left margin"},
    {'&', 'a', 'M', "right margin"},
    {'&', 'a', 'C', "horizontal position (columns)"},
    {'&', 'a', 'H', "horizontal position (decipoints)"},
    {'&', 'a', 'R', "vertical position (rows)"},
    {'&', 'a', 'V', "vertical position (decipoints)"},
    {'&', 'a', 'P', "print direction"},
    {'&', 'a', 'G', "duplex page side"},
    {'&', 'k', 'H', "horizontal motion index"},
    {'&', 'k', 'G', "line termination"},
    {'&', 'k', 'S', "pitch mode"},
    {'&', 's', 'C', "end-of-line wrap"},
    {'&', 'd', 'D', "underline on"},
    {'&', 'd', '@', "underline off"},
    {'&', 'f', 'I', "custom paper width (decipoints)"},
    {'&', 'f', 'J', "custom paper length (decipoints)"},
    {'&', 'f', 'S', "push/pop cursor position"},
    {'&', 'f', 'Y', "macro ID"},
    {'&', 'f', 'X', "macro control"},
    {'&', 'p', 'X', "transparent print data"},
    {'&', 'p', 'C', "palette control"},
    {'&', 'p', 'I', "palette control ID"},
    {'&', 'p', 'S', "select palette"},
    {'&', 'r', 'F', "flush pages"},
    {'&', 'u', 'D', "unit of measure"},
    {'&', 'n', 'W', "alphanumeric ID"},
    {'&', 'b', 'W', "I/O configuration"},
    {'&', 't', 'P', "text parsing method"},
    {'*', 'p', 'X', "horizontal cursor position (dots)"},
    {'*', 'p', 'Y', "vertical cursor position (dots)"},
    {'*', 'p', 'R', "pattern reference point"},
    {'*', 'p', 'P', "palette stack"},
    {'*', 'c', 'A', "rectangle width (dots)"},
    {'*', 'c', 'B', "rectangle height (dots)"},
    {'*', 'c', 'H', "rectangle width (decipoints)"},
    {'*', 'c', 'V', "rectangle height (decipoints)"},
    {'*', 'c', 'P', "fill rectangular area"},
    {'*', 'c', 'G', "pattern ID"},
    {'*', 'c', 'Q', "pattern control"},
    {'*', 'c', 'W', "user-defined pattern"},
    {'*', 'c', 'D', "font ID"},
    {'*', 'c', 'E', "character code"},
    {'*', 'c', 'F', "font control"},
    {'*', 'c', 'T', "picture frame anchor point"},
    {'*', 'c', 'X', "picture frame width (decipoints)"},
    {'*', 'c', 'Y', "picture frame height (decipoints)"},
    {'*', 'c', 'K', "vector plot width (inches)"},
    {'*', 'c', 'L', "vector plot height (inches)"},
    {'*', 'c', 'R', "symbol set ID code"},
    {'*', 'c', 'S', "symbol set control"},
    {'*', 'v', 'W', "configure image data"},
    {'*', 'v', 'A', "colour component 1"},
    {'*', 'v', 'B', "colour component 2"},
    {'*', 'v', 'C', "colour component 3"},
    {'*', 'v', 'I', "assign colour index"},
    {'*', 'v', 'N', "source transparency mode"},
    {'*', 'v', 'O', "pattern transparency mode"},
    {'*', 'v', 'T', "select current pattern"},
    {'*', 'v', 'S', "foreground colour"},
    {'*', 't', 'R', "raster resolution"},
    {'*', 't', 'H', "raster destination width"},
    {'*', 't', 'V', "raster destination height"},
    {'*', 't', 'J', "render algorithm"},
    {'*', 't', 'I', "gamma correction"},
    {'*', 'r', 'A', "start raster graphics"},
    {'*', 'r', 'C', "end raster graphics"},
    {'*', 'r', 'B', "end raster graphics (old form)"},
    {'*', 'r', 'S', "source raster width"},
    {'*', 'r', 'T', "source raster height"},
    {'*', 'r', 'F', "raster presentation mode"},
    {'*', 'r', 'U', "simple colour"},
    {'*', 'b', 'W', "transfer raster row"},
    {'*', 'b', 'V', "transfer raster plane"},
    {'*', 'b', 'M', "compression method"},
    {'*', 'b', 'Y', "raster Y offset"},
    {'*', 'l', 'O', "logical operation"},
    {'*', 'l', 'R', "pixel placement"},
    {'*', 'o', 'W', "driver configuration"},
    {'*', 'g', 'W', "configure raster data"},
    {'*', 'm', 'W', "download dither matrix"},
    {'*', 'i', 'W', "viewing illuminant"},
    {'(', 0, 'X', "primary font by ID"},
    {'(', 0, '@', "primary default font"},
    {')', 0, 'X', "secondary font by ID"},
    {')', 0, '@', "secondary default font"},
    {'(', 's', 'P', "primary spacing"},
    {'(', 's', 'H', "primary pitch"},
    {'(', 's', 'V', "primary height"},
    {'(', 's', 'S', "primary style"},
    {'(', 's', 'B', "primary stroke weight"},
    {'(', 's', 'T', "primary typeface"},
    {'(', 's', 'W', "character download"},
    {')', 's', 'P', "secondary spacing"},
    {')', 's', 'H', "secondary pitch"},
    {')', 's', 'V', "secondary height"},
    {')', 's', 'S', "secondary style"},
    {')', 's', 'B', "secondary stroke weight"},
    {')', 's', 'T', "secondary typeface"},
    {')', 's', 'W', "font header download"},
    {'(', 'f', 'W', "define symbol set"},
};

// The table is searched before the symbol set rule, because some letters after a bare number have
// a meaning of their own: ESC(3X finds "primary font by ID", while ESC(10U has no row and becomes
// "primary symbol set". An unknown command yields "?" rather than a fault, since its extent in the
// stream is known without its name.
const char* PclCommandName(char parameterised, char group, char terminator) {
  for (const auto& entry : kPclNames) {
    if (entry.parameterised == parameterised && entry.group == group &&
        entry.terminator == terminator) {
      return entry.name;
    }
  }
  // ESC(#U, ESC(#N, ...: any other letter after a bare number names a symbol set.
  if (group == 0 && terminator >= 'A' && terminator <= 'Z') {
    if (parameterised == '(') return "primary symbol set";
    if (parameterised == ')') return "secondary symbol set";
  }
  return "?";
}

struct ValueName {
  int value;
  const char* name;
};

constexpr ValueName kPageSizes[] = {
    {1, "Executive"}, {2, "Letter"}, {3, "Legal"},   {6, "Ledger"},        {25, "A5"},
    {26, "A4"},       {27, "A3"},    {45, "JIS B5"}, {46, "JIS B4"},       {80, "Monarch"},
    {81, "Com-10"},   {90, "DL"},    {91, "C5"},     {100, "B5 envelope"}, {101, "custom"},
};
constexpr ValueName kOrientations[] = {
    {0, "portrait"}, {1, "landscape"}, {2, "reverse portrait"}, {3, "reverse landscape"}};
constexpr ValueName kDuplexModes[] = {{0, "simplex"}, {1, "long edge"}, {2, "short edge"}};
constexpr ValueName kCompressionMethods[] = {
    {0, "unencoded"}, {1, "run-length"}, {2, "PackBits"}, {3, "delta row"}, {5, "adaptive"}};
constexpr ValueName kRasterStartModes[] = {{0, "at the left graphics margin"},
                                           {1, "at the cursor"},
                                           {2, "scaled, at the left graphics margin"},
                                           {3, "scaled, at the cursor"}};
constexpr ValueName kPresentationModes[] = {{0, "following the orientation"},
                                            {3, "along the physical page width"}};
constexpr ValueName kPaletteStack[] = {{0, "push palette"}, {1, "pop palette"}};
// The symbol set (1023X) of a soft font whose character codes stand for glyphs and no character.
constexpr std::uint16_t kGlyphCodeSymbolSet = 1023 * 32 + ('X' - 64);
// Windows Latin 1 (19U), the symbol set of soft fonts whose codes are their characters'.
constexpr std::uint16_t kWindowsLatin1SymbolSet = 19 * 32 + ('U' - 64);

// Text in a Windows Latin 1 font as UTF-8, as AppendEscaped lists it otherwise; a code
// without a character (the control codes it leaves at 0x81, 0x8d, 0x8f, 0x90 and 0x9d) stays
// \xNN.
void AppendWindowsLatin1(std::string& out, const std::uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Bytes below 0x80 leave the string empty and so take the AppendEscaped branch, which handles
    // quotes, backslashes and control codes. Code page 1252 has one byte per character, so
    // converting a byte at a time loses nothing.
    const std::u16string c =
        p[i] < 0x80
            ? std::u16string()
            : CodePageToUtf16(1252, std::string_view(reinterpret_cast<const char*>(p + i), 1));
    // The characters this code page holds from 0x80 on lie at U+00A0 or above (0x80 is the euro
    // sign, U+20AC). A result below that is a control code, which would be invisible or harmful to
    // the layout of the listing, so it is written as \xNN.
    if (c.size() == 1 && c[0] >= 0xa0) {
      out += Utf16ToUtf8(c);
    } else {
      AppendEscaped(out, p + i, 1, true);
    }
  }
}

constexpr ValueName kFontFormats[] = {
    {0, "bitmap"}, {15, "TrueType"}, {16, "universal"}, {20, "resolution-specified bitmap"}};
constexpr ValueName kCharacterClasses[] = {
    {1, "bitmap"}, {2, "compressed bitmap"}, {15, "TrueType"}};

// Returns null for a value without a name, and the callers differ in what they do then:
// DecodedValue writes "unknown", while the data details give the bare number.
const char* ValueNameOf(std::span<const ValueName> names, long value) {
  for (const auto& entry : names) {
    if (entry.value == value) return entry.name;
  }
  return nullptr;
}

struct DecodedCommand {
  char parameterised;
  char group;
  char terminator;
  // A view of one of the constant tables above, which last as long as the program, so the row owns
  // nothing.
  std::span<const ValueName> values;
};

// The commands whose values users look up, decoded after the command's name.
constexpr DecodedCommand kDecodedCommands[] = {
    {'&', 'l', 'A', kPageSizes},        {'&', 'l', 'O', kOrientations},
    {'&', 'l', 'S', kDuplexModes},      {'*', 'b', 'M', kCompressionMethods},
    {'*', 'r', 'A', kRasterStartModes}, {'*', 'r', 'F', kPresentationModes},
    {'*', 'p', 'P', kPaletteStack},
};

// A PCL value that is a whole number ("26", "+1", "2.0"); an omitted value is 0, as the
// printer reads it. Nothing for fractions and for values too long to be a code.
std::optional<long> WholeValue(std::string_view value) {
  size_t i = 0;
  bool negative = false;
  // The sign is consumed in the same step that tests it: "-12345" sets negative and leaves i on
  // the 1, "+1" just moves on.
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  long whole = 0;
  size_t digits = 0;
  for (; i < value.size() && IsDigit(static_cast<std::uint8_t>(value[i])); ++i, ++digits) {
    // Nine digits are the limit because 999999999 still fits a 32-bit long; a tenth digit gives no
    // value instead of an overflow. Leading zeros count as digits too.
    if (digits == 9) return std::nullopt;
    whole = whole * 10 + (value[i] - '0');
  }
  if (i < value.size() && value[i] == '.') {
    // Zeros after the point keep the number whole, so "2.0" is 2, and "2." is 2 as well; "2.5"
    // gives nothing.
    for (++i; i < value.size(); ++i) {
      if (value[i] != '0') return std::nullopt;
    }
  }
  return negative ? -whole : whole;
}

// Reads two bytes without a check, so the caller must have made sure that both are there.
std::uint16_t BigEndian16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// One download command may carry no more than this.
constexpr size_t kMaxDownloadBytes = 32767;
// The segment identifier that ends the segment list of a scalable font header.
constexpr std::uint16_t kLastSegment = 0xffff;

struct TwoCharacterName {
  char code;
  const char* name;
};

constexpr TwoCharacterName kTwoCharacterNames[] = {
    {'E', "reset"},
    {'9', "clear horizontal margins"},
    {'=', "half line feed"},
    {'Y', "display functions on"},
    {'Z', "display functions off"},
    {'z', "self test"},
};

struct ControlName {
  std::uint8_t code;
  const char* shortName;
  const char* name;
};

constexpr ControlName kControlNames[] = {
    {0x00, "NUL", "null"},           {0x08, "BS", "backspace"},    {0x09, "HT", "horizontal tab"},
    {0x0a, "LF", "line feed"},       {0x0b, "VT", "vertical tab"}, {0x0c, "FF", "form feed"},
    {0x0d, "CR", "carriage return"}, {0x0e, "SO", "shift out"},    {0x0f, "SI", "shift in"},
    {0x7f, "DEL", "delete"},
};

struct VectorName {
  // Two letters and the null that ends the string literal; the lookup compares just the letters.
  char mnemonic[3];
  const char* name;
};

constexpr VectorName kVectorNames[] = {
    {"AA", "arc absolute"},
    {"AC", "anchor corner"},
    {"AD", "alternate font definition"},
    {"AR", "arc relative"},
    {"AT", "arc absolute three point"},
    {"BL", "buffer label"},
    {"BP", "begin plot"},
    {"BR", "bezier relative"},
    {"BZ", "bezier absolute"},
    {"CF", "character fill mode"},
    {"CI", "circle"},
    {"CO", "comment"},
    {"CP", "character plot"},
    {"CR", "colour range"},
    {"DF", "default values"},
    {"DI", "absolute direction"},
    {"DL", "download character"},
    {"DR", "relative direction"},
    {"DT", "define label terminator"},
    {"DV", "vertical direction"},
    {"EA", "edge rectangle absolute"},
    {"EP", "edge polygon"},
    {"ER", "edge rectangle relative"},
    {"ES", "extra space"},
    {"EW", "edge wedge"},
    {"FI", "primary font by ID"},
    {"FN", "secondary font by ID"},
    {"FP", "fill polygon"},
    {"FT", "fill type"},
    {"IN", "initialize"},
    {"IP", "input P1 and P2"},
    {"IR", "input P1 and P2 relative"},
    {"IW", "input window"},
    {"LA", "line attributes"},
    {"LB", "label"},
    {"LM", "label mode"},
    {"LO", "label origin"},
    {"LT", "line type"},
    {"MC", "merge control"},
    {"NP", "number of pens"},
    {"PA", "plot absolute"},
    {"PC", "pen colour"},
    {"PD", "pen down"},
    {"PE", "polyline encoded"},
    {"PG", "advance full page"},
    {"PM", "polygon mode"},
    {"PP", "pixel placement"},
    {"PR", "plot relative"},
    {"PS", "plot size"},
    {"PU", "pen up"},
    {"PW", "pen width"},
    {"RA", "fill rectangle absolute"},
    {"RF", "raster fill definition"},
    {"RO", "rotate coordinate system"},
    {"RR", "fill rectangle relative"},
    {"RT", "relative arc three point"},
    {"SA", "select alternate font"},
    {"SB", "scalable or bitmap fonts"},
    {"SC", "scale"},
    {"SD", "standard font definition"},
    {"SI", "absolute character size"},
    {"SL", "character slant"},
    {"SM", "symbol mode"},
    {"SP", "select pen"},
    {"SR", "relative character size"},
    {"SS", "select standard font"},
    {"SV", "screened vectors"},
    {"TD", "transparent data"},
    {"TR", "transparency mode"},
    {"UL", "user-defined line type"},
    {"WG", "fill wedge"},
    {"WU", "pen width unit"},
};

// Expects upper-case letters, which ReadVector provides, since a stream may write the mnemonics in
// either case.
const char* VectorCommandName(char first, char second) {
  for (const auto& entry : kVectorNames) {
    if (entry.mnemonic[0] == first && entry.mnemonic[1] == second) return entry.name;
  }
  return "?";
}

// Walks once through bytes it does not own or copy, so they must outlive it. The methods share
// pos_ and mode_: a reader starts at pos_, and before it returns it moves pos_ on, changes the
// mode or reports a fault. Without one of these the loop in Run would not end.
class StreamReader {
 public:
  StreamReader(const std::uint8_t* data, size_t size, const DumpOptions& options)
      : data_(data), size_(size), options_(options) {}

  DumpResult Run() {
    // A null pointer with a size of 0 is accepted and gives an empty listing; with any other size
    // there is nothing that could be read.
    if (data_ == nullptr && size_ != 0) {
      Fault(0, "no stream data");
      return std::move(result_);
    }
    while (pos_ < size_ && result_.complete) {
      switch (mode_) {
        case Mode::kPjl:
          ReadPjl();
          break;
        case Mode::kPcl:
          ReadPcl();
          break;
        case Mode::kVector:
          ReadVector();
          break;
      }
    }
    // The result is moved out, so a reader serves for one run.
    return std::move(result_);
  }

 private:
  // Gives 0 for a position at or past the end, where the plain unsigned subtraction would wrap to
  // a huge count.
  size_t Remaining(size_t at) const { return at < size_ ? size_ - at : 0; }

  // The offset column of --offsets, or nothing.
  std::string OffsetColumn(size_t at) const {
    if (!options_.showOffsets) return {};
    std::string column = std::to_string(at);
    // Offset 42 becomes six spaces, "42" and two more spaces, ten columns in all. Offsets of more
    // than eight digits keep all their digits and widen the column.
    if (column.size() < kOffsetWidth) column.insert(0, kOffsetWidth - column.size(), ' ');
    return column + "  ";
  }

  void Emit(size_t at, std::string_view tag, std::string command, std::string_view note = {}) {
    std::string line = OffsetColumn(at);
    const size_t tagStart = line.size();
    line += tag;
    line.resize(tagStart + kTagWidth, ' ');
    line += command;
    if (!note.empty()) {
      // Short commands are padded so that the notes line up: without offsets a note starts after 6
      // + 20 + 2 = 28 columns. A command of 20 characters or more is followed by its note after
      // two spaces.
      if (command.size() < kCommandWidth) line.resize(tagStart + kTagWidth + kCommandWidth, ' ');
      line += "  ";
      line += note;
    }
    result_.lines.push_back(std::move(line));
  }

  // Clearing `complete` is what stops the loop in Run. The caller must return at once, because
  // pos_ is left where it was and nothing after the fault can be placed reliably.
  void Fault(size_t offset, const std::string& what) {
    result_.complete = false;
    result_.faultOffset = offset;
    result_.fault = what;
    result_.lines.push_back(OffsetColumn(offset) + "FAULT at offset " + std::to_string(offset) +
                            ": " + what);
  }

  // Takes the half-open range from `from` to `to`; both must lie within the stream and in this
  // order, as the subtraction is unsigned.
  std::string Escaped(size_t from, size_t to, bool quoted = false) const {
    std::string out;
    AppendEscaped(out, data_ + from, to - from, quoted);
    return out;
  }

  static std::string ByteName(std::uint8_t b) {
    std::string out = "\\x";
    AppendHex(out, b);
    return out;
  }

  // --- PJL -------------------------------------------------------------------------------

  void ReadPjl() {
    constexpr std::string_view kPrefix = "@PJL";
    const size_t left = Remaining(pos_);
    // Fewer than four bytes may be left. They are compared as far as they go, so that a final
    // "@PJ" is reported as a cut line, while a final "ab" goes on to PCL.
    const size_t compared = std::min(left, kPrefix.size());
    const bool matches = std::equal(kPrefix.begin(), kPrefix.begin() + compared, data_ + pos_);
    if (!matches) {
      // The printer hands anything else to the page language.
      mode_ = Mode::kPcl;
      // Nothing has been consumed: the loop calls ReadPcl next, at the same position.
      return;
    }
    if (compared < kPrefix.size()) {
      Fault(pos_, "PJL line cut short at the end of the stream");
      return;
    }
    const void* found = std::memchr(data_ + pos_, '\n', left);
    if (found == nullptr) {
      Fault(pos_, "PJL line without a line end");
      return;
    }
    const size_t lf = static_cast<size_t>(static_cast<const std::uint8_t*>(found) - data_);
    // The line end is left out of the text and then written by name, so the listing shows whether
    // the stream used \r\n or \n.
    const bool crlf = lf > pos_ && data_[lf - 1] == '\r';
    const size_t textEnd = crlf ? lf - 1 : lf;
    std::string command = MaskHoldKey(Escaped(pos_, textEnd)) + (crlf ? "\\r\\n" : "\\n");
    // Tested on the raw bytes after "@PJL", not on the escaped and masked form made for the
    // listing.
    const bool entersLanguage = EntersLanguage(pos_ + kPrefix.size(), textEnd);
    const size_t start = pos_;
    pos_ = lf + 1;
    if (entersLanguage) {
      Emit(start, "PJL", std::move(command), "enter language");
      mode_ = Mode::kPcl;
    } else {
      Emit(start, "PJL", std::move(command));
    }
  }

  // A job's hold key releases a private job at the printer's panel: the listing names the line
  // but never shows the key.
  static std::string MaskHoldKey(std::string line) {
    constexpr std::string_view kHoldKey = "@PJL SET HOLDKEY=";
    if (line.size() < kHoldKey.size()) return line;
    for (size_t i = 0; i < kHoldKey.size(); ++i) {
      if (UpperLetter(static_cast<std::uint8_t>(line[i])) != kHoldKey[i]) return line;
    }
    return std::string(kHoldKey) + "\"(hidden)\"";
  }

  // "@PJL ENTER LANGUAGE=..." (any case, any blanks) hands the rest of the job to the language.
  bool EntersLanguage(size_t from, size_t to) const {
    constexpr std::string_view kWords = "ENTERLANGUAGE";
    size_t matched = 0;
    // Blanks are skipped on both sides of and between the words, so " ENTER LANGUAGE=PCL" matches
    // all thirteen letters of ENTERLANGUAGE and stops before the equals sign. The language named
    // after it is not looked at; reading goes on as PCL, where an ESC% command may switch again.
    for (size_t i = from; i < to && matched < kWords.size(); ++i) {
      const std::uint8_t b = data_[i];
      if (b == ' ' || b == '\t') continue;
      if (UpperLetter(b) != kWords[matched]) return false;
      ++matched;
    }
    return matched == kWords.size();
  }

  // --- PCL -------------------------------------------------------------------------------

  void ReadPcl() {
    const std::uint8_t b = data_[pos_];
    if (b == kEsc) {
      ReadEscape();
    } else if (IsPrintable(b)) {
      size_t end = pos_ + 1;
      while (end < size_ && IsPrintable(data_[end])) ++end;
      if (PrintsGlyphCodes()) {
        // The codes of such a font stand for glyphs, not characters: they are listed as codes.
        std::string codes = "codes";
        // Decimal, as DecodedValue shows the character codes of such a font, so that the text can
        // be matched with the characters downloaded for it: the bytes 0x21 0x22 are listed as
        // "codes 33 34".
        for (size_t i = pos_; i < end; ++i) codes += " " + std::to_string(data_[i]);
        Emit(pos_, "TEXT", std::move(codes), "glyphs of font " + std::to_string(*primaryFont_));
      } else if (PrintsIn(kWindowsLatin1SymbolSet)) {
        std::string text = "\"";
        AppendWindowsLatin1(text, data_ + pos_, end - pos_);
        Emit(pos_, "TEXT", text + "\"");
      } else {
        Emit(pos_, "TEXT", "\"" + Escaped(pos_, end, true) + "\"");
      }
      pos_ = end;
    } else {
      // The byte is consumed before the table is searched, so that both ways out leave pos_ moved
      // on; the lines therefore give pos_ - 1 as their offset.
      ++pos_;
      for (const auto& control : kControlNames) {
        if (control.code == b) {
          Emit(pos_ - 1, "CTRL", control.shortName, control.name);
          return;
        }
      }
      Emit(pos_ - 1, "CTRL", ByteName(b), "control byte");
    }
  }

  // Serves both PCL and VQ-GL/2, since an escape sequence also interrupts vector commands. The
  // byte after ESC decides the form: 0x21 to 0x2f opens a parameterised sequence, 0x30 to 0x7e
  // makes a complete two-character one, and anything else is a fault at that byte.
  void ReadEscape() {
    const size_t start = pos_;
    if (Remaining(start) < 2) {
      Fault(start, "escape sequence cut short at the end of the stream");
      return;
    }
    const std::uint8_t c = data_[start + 1];
    if (c >= 0x21 && c <= 0x2f) {
      ReadParameterised(start);
    } else if (c >= 0x30 && c <= 0x7e) {
      pos_ = start + 2;
      const char* name = "?";
      for (const auto& entry : kTwoCharacterNames) {
        if (entry.code == static_cast<char>(c)) name = entry.name;
      }
      Emit(start, "PCL", Escaped(start, pos_), name);
      if (c == 'E') {
        // A reset ends VQ-GL/2 and forgets its label terminator.
        mode_ = Mode::kPcl;
        labelTerminator_ = kEtx;
        // Raster rows after a reset are unencoded again, and text is no longer read in a font
        // chosen by its ID before it.
        compression_ = 0;
        primaryFont_.reset();
      }
    } else {
      Fault(start + 1, "byte " + ByteName(c) + " after ESC begins no escape sequence");
    }
  }

  // ESC, a parameterised character, an optional group character, then value and parameter
  // character pairs; a lower-case parameter character continues the form.
  void ReadParameterised(size_t start) {
    const char parameterised = static_cast<char>(data_[start + 1]);
    size_t i = start + 2;
    char group = 0;
    // The group character is optional: in ESC&l26A it is the l, while in ESC(10U a digit follows
    // at once and the group stays 0, the value the name table uses for such commands.
    if (i < size_ && IsContinuing(data_[i])) group = static_cast<char>(data_[i++]);
    std::string prefix = "ESC";
    prefix += parameterised;
    if (group != 0) prefix += group;

    // For ESC&l26a1O the first turn reads "26" and a, the second "1" and O. They are listed as
    // ESC&l26A at the offset of the ESC and ESC&l1O at the offset of its 1, both with the prefix
    // the stream wrote once.
    bool first = true;
    for (;;) {
      const size_t valueStart = i;
      if (i < size_ && (data_[i] == '+' || data_[i] == '-')) ++i;
      bool point = false;
      // One decimal point is accepted. A second one ends the number and is then rejected below as
      // a parameter character.
      while (i < size_ && (IsDigit(data_[i]) || (data_[i] == '.' && !point))) {
        if (data_[i] == '.') point = true;
        ++i;
        // The sign counts towards the length, and the fault comes at the 33rd character, before a
        // longer run can reach a listing line.
        if (i - valueStart > kMaxValueLength) {
          Fault(valueStart, "number longer than " + std::to_string(kMaxValueLength) +
                                " characters in an escape sequence");
          return;
        }
      }
      if (i >= size_) {
        Fault(start, "escape sequence cut short at the end of the stream");
        return;
      }
      const std::uint8_t parameter = data_[i];
      if (!IsContinuing(parameter) && !IsTerminating(parameter)) {
        Fault(i, "byte " + ByteName(parameter) + " in an escape sequence");
        return;
      }
      const std::string_view value(reinterpret_cast<const char*>(data_ + valueStart),
                                   i - valueStart);
      ++i;
      // The first command of a form starts at its ESC, the others at their own value.
      const size_t at = first ? start : valueStart;
      first = false;
      // Command moves i past any data bytes it carries. The test for a continued form has to come
      // after it, otherwise the first data byte would be taken for the next value.
      if (!Command(start, at, prefix, parameterised, group, value, parameter, i)) return;
      // A form that stops on a lower-case character is left open; what follows is read anew.
      if (IsTerminating(parameter) || !FormContinuesAt(i)) {
        pos_ = i;
        return;
      }
    }
  }

  // Both ReadParameterised and Command ask this, with the same position, so a command is marked
  // unterminated exactly when the reading of its form stops there.
  bool FormContinuesAt(size_t i) const {
    return i < size_ &&
           (StartsValue(data_[i]) || IsContinuing(data_[i]) || IsTerminating(data_[i]));
  }

  // Expects the upper-case parameter character. A command missing here would have its data read as
  // text and commands, so the rule is broad: W carries data in every group, V and X just in the
  // two named ones.
  static bool CarriesData(char parameterised, char group, char parameter) {
    if (parameter == 'W') return true;
    if (parameterised == '*' && group == 'b' && parameter == 'V') return true;
    return parameterised == '&' && group == 'p' && parameter == 'X';
  }

  std::string DecodedValue(char parameterised, char group, char terminator,
                           std::string_view value) const {
    if (parameterised == '*' && group == 'c' && terminator == 'E') {
      const auto code = WholeValue(value);
      // Once the current font ID belongs to a font of glyph codes, code 65 is shown as "65"; in
      // other fonts it is shown as 'A'. Codes outside printable ASCII add nothing in that second
      // case.
      if (code && fontId_ && GlyphCodes(*fontId_)) return ": " + std::to_string(*code);
      if (!code || *code < 0x20 || *code >= 0x7f) return {};
      return std::string(": '") + static_cast<char>(*code) + "'";
    }
    for (const auto& entry : kDecodedCommands) {
      if (entry.parameterised != parameterised || entry.group != group ||
          entry.terminator != terminator) {
        continue;
      }
      const auto code = WholeValue(value);
      const char* name = code ? ValueNameOf(entry.values, *code) : nullptr;
      // A listed command with a fraction or a value without a name says "unknown", so 26 for the
      // page size reads "page size: A4" and 26.5 reads "page size: unknown".
      return std::string(": ") + (name != nullptr ? name : "unknown");
    }
    return {};
  }

  // The state that later commands are read with: the raster compression method. The end of a
  // raster block and a reset return the printer to unencoded rows.
  void Remember(char parameterised, char group, char terminator, std::string_view value) {
    if (parameterised == '*' && group == 'b' && terminator == 'M') {
      // A value that is no whole number leaves compression_ empty, and the following rows are
      // listed with "method unknown".
      compression_ = WholeValue(value);
    } else if (parameterised == '*' && group == 'r' && terminator == 'C') {
      compression_ = 0;
    } else if (parameterised == '*' && group == 'c' && terminator == 'D') {
      fontId_ = WholeValue(value);
    } else if (parameterised == '(' && group == 0) {
      // A font chosen by its ID, or by its symbol set and attributes: then no font known here.
      primaryFont_ = terminator == 'X' ? WholeValue(value) : std::nullopt;
    }
  }

  // Whether the font of this ID was downloaded with this symbol set.
  bool DownloadedIn(long id, std::uint16_t symbolSet) const {
    // An ID whose header was not recorded matches no symbol set, so text in such a font is listed
    // as plain escaped text.
    const auto found = fontSymbolSets_.find(id);
    return found != fontSymbolSets_.end() && found->second == symbolSet;
  }
  bool GlyphCodes(long id) const { return DownloadedIn(id, kGlyphCodeSymbolSet); }
  // Whether the font chosen for the text was downloaded with this symbol set.
  bool PrintsIn(std::uint16_t symbolSet) const {
    return primaryFont_ && DownloadedIn(*primaryFont_, symbolSet);
  }
  // Whether the font chosen for the text was downloaded with codes that stand for glyphs.
  bool PrintsGlyphCodes() const { return PrintsIn(kGlyphCodeSymbolSet); }

  // What a data-carrying command's data says: the compression method of a raster row, the
  // format of a font header, the class of a character. `remark` gets what is wrong with it.
  std::string DataDetails(char parameterised, char group, char terminator, const std::uint8_t* data,
                          size_t count, std::string& remark) const {
    if (parameterised == '*' && group == 'b' && (terminator == 'W' || terminator == 'V')) {
      if (!compression_) return ", method unknown";
      const char* name = ValueNameOf(kCompressionMethods, *compression_);
      return ", method " + std::to_string(*compression_) +
             (name != nullptr ? std::string(" (") + name + ")" : std::string());
    }
    if (parameterised == ')' && group == 's' && terminator == 'W') {
      return FontHeaderDetails(data, count, remark);
    }
    if (parameterised == '(' && group == 's' && terminator == 'W') {
      return CharacterDetails(data, count, remark);
    }
    return {};
  }

  static std::string FontHeaderDetails(const std::uint8_t* data, size_t count,
                                       std::string& remark) {
    // The format is the third byte, so two bytes or fewer have none to show.
    if (count < 3) {
      remark = " (too short for a font header)";
      return {};
    }
    const int format = data[2];
    const char* name = ValueNameOf(kFontFormats, format);
    std::string details = ", format " + std::to_string(format) +
                          (name != nullptr ? std::string(" (") + name + ")" : std::string());
    // The symbol set sits in bytes 14 and 15, hence a descriptor of at least 16 bytes that lies
    // within the data. The number holds 32 times the set's number plus its letter less 64: 629 /
    // 32 is 19 and 629 % 32 is 21, which makes "19U".
    if (const size_t size = BigEndian16(data); size >= 16 && size <= count) {
      const std::uint16_t set = BigEndian16(data + 14);
      details += ", symbol set " + std::to_string(set / 32) + static_cast<char>(set % 32 + 64);
      if (set == kGlyphCodeSymbolSet) details += " (codes of glyphs, not characters)";
    }
    const size_t descriptor = BigEndian16(data);
    // The descriptor's size is checked first, because SegmentsFit starts reading where the
    // descriptor ends.
    if (descriptor > count) {
      remark = " (shorter than its " + std::to_string(descriptor) + "-byte descriptor)";
    } else if ((format == 15 || format == 16) && !SegmentsFit(data, count, descriptor)) {
      // A byte count that wrapped or was cut leaves the font's segments running on into what
      // the printer reads as commands.
      remark = " (its segments run past the byte count)";
    }
    return details;
  }

  // The segments of a scalable font header, from the end of its descriptor: each an identifier,
  // a size and its data, up to the last segment, then a reserved byte and the checksum.
  static bool SegmentsFit(const std::uint8_t* data, size_t count, size_t at) {
    // Every turn moves on by at least four bytes, so the walk ends. With a 72-byte descriptor and
    // one segment of 100 bytes, the last segment starts at 176 and ends at 180; a count of 182
    // holds the two closing bytes, one of 181 does not.
    while (at + 4 <= count) {
      const std::uint16_t id = BigEndian16(data + at);
      at += 4 + BigEndian16(data + at + 2);
      if (id == kLastSegment) return at + 2 <= count;
    }
    return false;
  }

  static std::string CharacterDetails(const std::uint8_t* data, size_t count, std::string& remark) {
    if (count > kMaxDownloadBytes) {
      remark =
          " (more than the " + std::to_string(kMaxDownloadBytes) + " bytes one download may carry)";
    }
    if (count < 2) return {};
    // A continuation block has no class or glyph fields of its own, so nothing more is read from
    // it.
    if (data[1] != 0) return ", continuation";
    if (count < 4) return {};
    const int characterClass = data[3];
    const char* name = ValueNameOf(kCharacterClasses, characterClass);
    std::string details = ", class " + std::to_string(characterClass) +
                          (name != nullptr ? std::string(" (") + name + ")" : std::string());
    // The three fields are tested against the count one by one: the class needs four bytes, the
    // data size six and the glyph number eight. Shorter data shows as much as it holds.
    if (characterClass == 15 && count >= 8) {
      details += ", glyph " + std::to_string(BigEndian16(data + 6));
    }
    // A scalable character gives its own data size: the count must match it.
    if (characterClass == 15 && count >= 6 && remark.empty()) {
      const size_t declared = BigEndian16(data + 4) + size_t{6};
      if (declared != count) {
        remark = " (its descriptor gives " + std::to_string(declared) + " bytes)";
      }
    }
    return details;
  }

  // Lists one command of a form; data-carrying commands consume their data (advancing `next`).
  // False after a fault.
  bool Command(size_t start, size_t at, const std::string& prefix, char parameterised, char group,
               std::string_view value, std::uint8_t parameter, size_t& next) {
    // Names and state are looked up by the upper-case form; the original character is still needed
    // further down, to tell whether the form was left open.
    const char upper = Upper(parameter);
    std::string command = prefix;
    command += value;

    if (parameterised == '%' && group == 0) {
      if (upper == 'X' && value == kUniversalExitValue) {
        Emit(at, "UEL", command + upper, "universal exit");
        // The mode takes effect when ReadParameterised returns to Run, whose next turn then looks
        // for an @PJL line.
        mode_ = Mode::kPjl;
        labelTerminator_ = kEtx;
        compression_ = 0;
        return true;
      }
      if (upper == 'A' || upper == 'B') {
        Emit(at, "LANG", command + upper, upper == 'A' ? "enter PCL" : "enter VQ-GL/2");
        mode_ = upper == 'A' ? Mode::kPcl : Mode::kVector;
        return true;
      }
    }

    std::string note = PclCommandName(parameterised, group, upper);
    note += DecodedValue(parameterised, group, upper, value);
    Remember(parameterised, group, upper, value);
    if (CarriesData(parameterised, group, upper)) {
      // An omitted value leaves the count at 0, so the command is listed with "0 bytes" and
      // nothing is consumed.
      std::uint64_t count = 0;
      for (const char c : value) {
        if (c == '+') continue;
        if (!IsDigit(static_cast<std::uint8_t>(c))) {
          Fault(start, "data count \"" + std::string(value) + "\" is not a whole number");
          return false;
        }
        // The count is held at one past the limit, 2147483648, once it gets there. Further digits
        // cannot overflow it or bring it back into range, however many follow.
        count = std::min<std::uint64_t>(count * 10 + static_cast<std::uint64_t>(c - '0'),
                                        kMaxDataCount + 1);
      }
      if (count > kMaxDataCount) {
        Fault(start, "data count " + std::string(value) + " is out of range");
        return false;
      }
      // This check has to precede all use of the data: DataDetails, the symbol set lookup and the
      // hex listing index the stream by this count.
      if (count > Remaining(next)) {
        Fault(start, "data count " + std::to_string(count) + " runs past the end of the stream (" +
                         std::to_string(Remaining(next)) +
                         (Remaining(next) == 1 ? " byte left)" : " bytes left)"));
        return false;
      }
      const size_t bytes = static_cast<size_t>(count);
      std::string remark;
      note += DataDetails(parameterised, group, upper, data_ + next, bytes, remark);
      // The header belongs to the font ID set last by ESC*c#D; without such an ID it is listed but
      // not remembered. A later header for the same ID replaces the symbol set kept for it.
      if (parameterised == ')' && group == 's' && upper == 'W' && fontId_ && bytes >= 16 &&
          BigEndian16(data_ + next) >= 16 && BigEndian16(data_ + next) <= bytes) {
        fontSymbolSets_[*fontId_] = BigEndian16(data_ + next + 14);
      }
      note += ", " + std::to_string(count) + (count == 1 ? " byte" : " bytes") + remark;
      if (options_.showData && count > 0) {
        // A limit of 0 shows all the data. With 200 bytes and a limit of 16, sixteen hex pairs are
        // followed by " ...".
        const size_t limit = options_.maxDataBytes == 0 ? bytes : options_.maxDataBytes;
        const size_t shown = std::min(bytes, limit);
        note += ":";
        for (size_t k = 0; k < shown; ++k) {
          note += ' ';
          AppendHex(note, data_[next + k]);
        }
        if (shown < count) note += " ...";
      }
      next += bytes;
    }
    // Judged after the data has been skipped. A closed form is listed in upper case, while an open
    // one keeps its lower-case letter: ESC&l1o at the end of the stream is listed as written, with
    // "(unterminated)" in its note.
    const bool open = IsContinuing(parameter) && !FormContinuesAt(next);
    command += open ? static_cast<char>(parameter) : upper;
    if (open) note += " (unterminated)";
    Emit(at, "PCL", std::move(command), note);
    return true;
  }

  // --- VQ-GL/2 ---------------------------------------------------------------------------

  void ReadVector() {
    const std::uint8_t b = data_[pos_];
    if (b == kEsc) {
      ReadEscape();
      return;
    }
    if (!IsLetter(b)) {
      // Line ends, blanks and stray separators between commands get a line of their own, so that
      // no byte goes missing from the listing. The run ends at a letter or an escape.
      size_t end = pos_ + 1;
      while (end < size_ && data_[end] != kEsc && !IsLetter(data_[end])) ++end;
      Emit(pos_, "GL", Escaped(pos_, end), "between commands");
      pos_ = end;
      return;
    }
    const size_t start = pos_;
    if (Remaining(start) < 2) {
      Fault(start, "VQ-GL/2 command cut short at the end of the stream");
      return;
    }
    if (!IsLetter(data_[start + 1])) {
      Fault(start + 1, "byte " + ByteName(data_[start + 1]) +
                           " where a VQ-GL/2 mnemonic needs its second letter");
      return;
    }
    const char first = UpperLetter(data_[start]);
    const char second = UpperLetter(data_[start + 1]);
    const char* name = VectorCommandName(first, second);
    size_t i = start + 2;

    // Labels are read apart from the rest because their text may hold letters and semicolons,
    // which would end an ordinary command.
    if ((first == 'L' && second == 'B') || (first == 'B' && second == 'L')) {
      ReadLabel(start, name);
      return;
    }
    if (first == 'D' && second == 'T') {
      if (i >= size_) {
        Fault(start, "VQ-GL/2 command cut short at the end of the stream");
        return;
      }
      const std::uint8_t t = data_[i];
      // Neither character is consumed here: the parameter loop below takes the semicolon, and an
      // escape begins the next sequence.
      if (t == ';' || t == kEsc) {
        labelTerminator_ = kEtx;
      } else if (t == 0x00 || t == '\n') {
        Fault(i, "byte " + ByteName(t) + " cannot end a label");
        return;
      } else {
        // The terminator is stepped over at once. If it is a letter, the parameter loop would
        // otherwise take it for the start of the next mnemonic.
        labelTerminator_ = t;
        ++i;
      }
    } else if (first == 'S' && second == 'M') {
      // The symbol may be any character, a letter too.
      if (i < size_ && data_[i] != ';' && data_[i] != kEsc) ++i;
    } else if ((first == 'I' && second == 'N') || (first == 'D' && second == 'F')) {
      labelTerminator_ = kEtx;
    }
    const bool encoded = first == 'P' && second == 'E';
    // Parameters run to ";" (included), or to the next mnemonic or escape. Encoded polylines
    // use letters as digits, so only ";" or an escape ends them.
    for (;;) {
      if (i >= size_) {
        Fault(start, "VQ-GL/2 command cut short at the end of the stream");
        return;
      }
      const std::uint8_t b2 = data_[i];
      if (b2 == ';') {
        ++i;
        break;
      }
      // The ending byte is not consumed, so "PA0,0PD" is listed as PA0,0 and the reading goes on
      // at PD.
      if (b2 == kEsc || (!encoded && IsLetter(b2))) break;
      if (b2 == '"' && !encoded) {
        // A quoted string is skipped as a whole, since letters and semicolons inside it do not end
        // the command. The index lands on the closing quote, and the increment below steps past
        // it.
        const void* close = std::memchr(data_ + i + 1, '"', Remaining(i + 1));
        if (close == nullptr) {
          Fault(start, "VQ-GL/2 string without its closing quote");
          return;
        }
        i = static_cast<size_t>(static_cast<const std::uint8_t*>(close) - data_);
      }
      ++i;
    }
    Emit(start, "GL", Escaped(start, i), name);
    pos_ = i;
  }

  void ReadLabel(size_t start, const char* name) {
    // Stops at an escape as well as at the terminator. The two cannot be confused, because DT does
    // not accept ESC as a terminator.
    size_t i = start + 2;
    while (i < size_ && data_[i] != labelTerminator_ && data_[i] != kEsc) ++i;
    if (i >= size_) {
      Fault(start, "label without its terminator at the end of the stream");
      return;
    }
    if (data_[i] == kEsc) {
      // The label was left open: a printer would take the escape for label text.
      Fault(start, "label without its terminator before an escape sequence");
      return;
    }
    std::string command = Escaped(start, start + 2);
    // The text stands in quotes and the terminator outside them, followed by a semicolon if there
    // is one: LB, Hi, ETX and a semicolon give LB"Hi"\x03;
    command += "\"" + Escaped(start + 2, i, true) + "\"";
    size_t end = i + 1;
    if (end < size_ && data_[end] == ';') ++end;
    command += Escaped(i, end);
    Emit(start, "GL", std::move(command), name);
    pos_ = end;
  }

  // Borrowed from the caller for the length of the run.
  const std::uint8_t* data_;
  size_t size_;
  DumpOptions options_;
  DumpResult result_;
  size_t pos_ = 0;
  Mode mode_ = Mode::kPcl;
  // Replaced by DT and used by ReadLabel, it outlasts single commands and a switch from VQ-GL/2 to
  // PCL and back.
  std::uint8_t labelTerminator_ = kEtx;
  std::optional<long> compression_ = 0;           // nothing after a method that is no whole number
  std::optional<long> fontId_;                    // the font ID characters and headers go to
  std::optional<long> primaryFont_;               // the font chosen by its ID for the text
  std::map<long, std::uint16_t> fontSymbolSets_;  // downloaded fonts' symbol sets, by ID
};

}  // namespace

// Does not throw for a damaged stream: the fault and its offset are in the result, together with
// the lines before it. The bytes are read in place and need to stay valid just for this call.
DumpResult DumpStream(const std::uint8_t* data, size_t size, const DumpOptions& options) {
  return StreamReader(data, size, options).Run();
}

std::string DumpText(const DumpResult& result) {
  // Adds one for each line's newline, so that the text is allocated once however long the listing
  // is. The last line ends in a newline too, and a result without lines gives an empty text.
  size_t total = 0;
  for (const auto& line : result.lines) total += line.size() + 1;
  std::string text;
  text.reserve(total);
  for (const auto& line : result.lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace vq::dump
