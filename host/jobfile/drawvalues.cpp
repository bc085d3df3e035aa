// The values of the drawing calls: points, rectangles, colours, paths, clips, brushes, line
// attributes, transforms, mixes and raster operations, each turned into its device form.

#include <cmath>
#include <string_view>

#include "jobfile.h"
#include "jobfile/pathdata.h"
#include "jobfile/reader.h"

namespace vq::host::jobfile {

namespace {

struct Named {
  std::string_view name;
  ULONG value;
};

// The codes run from 1 to 16 without a gap, which Mix relies on for its numeric range. One less
// than the code is the truth table over pen and destination bits: R2_COPYPEN is 13, and 12 is
// binary 1100, the pen alone.
constexpr Named kMixes[] = {
    {"R2_BLACK", 1},      {"R2_NOTMERGEPEN", 2},  {"R2_MASKNOTPEN", 3}, {"R2_NOTCOPYPEN", 4},
    {"R2_MASKPENNOT", 5}, {"R2_NOT", 6},          {"R2_XORPEN", 7},     {"R2_NOTMASKPEN", 8},
    {"R2_MASKPEN", 9},    {"R2_NOTXORPEN", 10},   {"R2_NOP", 11},       {"R2_MERGENOTPEN", 12},
    {"R2_COPYPEN", 13},   {"R2_MERGEPENNOT", 14}, {"R2_MERGEPEN", 15},  {"R2_WHITE", 16},
};

// Each value is the operation's truth table in one byte, with 0xF0 for the pattern, 0xCC for the
// source and 0xAA for the destination. SRCAND is 0xCC & 0xAA, which is 0x88, and PATINVERT is 0xF0
// ^ 0xAA, which is 0x5A. It is also the third byte of the 32-bit GDI code, so SRCCOPY, 0x00CC0020,
// appears as 0xCC.
constexpr Named kRop3s[] = {
    {"SRCCOPY", 0xCC},    {"SRCPAINT", 0xEE},   {"SRCAND", 0x88},      {"SRCINVERT", 0x66},
    {"SRCERASE", 0x44},   {"NOTSRCCOPY", 0x33}, {"NOTSRCERASE", 0x11}, {"MERGECOPY", 0xC0},
    {"MERGEPAINT", 0xBB}, {"PATCOPY", 0xF0},    {"PATPAINT", 0xFB},    {"PATINVERT", 0x5A},
    {"DSTINVERT", 0x55},  {"BLACKNESS", 0x00},  {"WHITENESS", 0xFF},
};

constexpr Named kHatches[] = {
    {"horizontal", HS_HORIZONTAL}, {"vertical", HS_VERTICAL}, {"fdiagonal", HS_FDIAGONAL},
    {"bdiagonal", HS_BDIAGONAL},   {"cross", HS_CROSS},       {"diagcross", HS_DIAGCROSS},
};

constexpr Named kFillModes[] = {{"alternate", FP_ALTERNATEMODE}, {"winding", FP_WINDINGMODE}};
constexpr Named kJoins[] = {{"round", JOIN_ROUND}, {"bevel", JOIN_BEVEL}, {"miter", JOIN_MITER}};
constexpr Named kCaps[] = {
    {"round", ENDCAP_ROUND}, {"square", ENDCAP_SQUARE}, {"butt", ENDCAP_BUTT}};

// Single bits, which Path combines with OR when a record names several.
constexpr Named kPathFlags[] = {
    {"BEGINSUBPATH", PD_BEGINSUBPATH}, {"ENDSUBPATH", PD_ENDSUBPATH}, {"RESETSTYLE", PD_RESETSTYLE},
    {"CLOSEFIGURE", PD_CLOSEFIGURE},   {"BEZIERS", PD_BEZIERS},
};

// Produces the quoted list for Lookup's message, such as "alternate", "winding". The comma goes
// before an entry only once the list holds something.
template <size_t N>
std::string NameList(const Named (&table)[N]) {
  std::string names;
  for (const auto& entry : table) {
    names += (names.empty() ? "\"" : ", \"") + std::string(entry.name) + "\"";
  }
  return names;
}

}  // namespace

// One name of a table, or an error listing them; the tables are small enough to list.
template <size_t N>
static ULONG Lookup(const Reader& reader, const Named (&table)[N], const std::string& name,
                    const std::string& path, const char* what) {
  // Names match exactly, including case. There is no return after the loop, so this depends on
  // Fail never returning.
  for (const auto& entry : table) {
    if (entry.name == name) return entry.value;
  }
  reader.Fail(path, "\"" + name + "\" is not " + what + " (" + NameList(table) + ")");
}

double Reader::Number(const Json& value, const std::string& path) const {
  // Integers and fractions are both accepted and come back as double, so 3 and 3.0 are the same
  // here.
  if (!value.is_number()) Fail(path, "must be a number, not " + TypeName(value));
  const double number = value.get<double>();
  if (!std::isfinite(number)) Fail(path, "must be a finite number");
  return number;
}

POINTFIX Reader::PointFix(const Json& value, const std::string& path) const {
  if (!value.is_array() || value.size() != 2) Fail(path, "must be a point [x, y]");
  // The 28.4 form holds sixteenths of a pixel: 1.5 becomes 24. ToFix gives no value for a number
  // outside its range, and both coordinates are converted before that is checked, so the error
  // names the point and not one of its halves.
  const auto x = ToFix(Number(value[0], Index(path, 0)));
  const auto y = ToFix(Number(value[1], Index(path, 1)));
  if (!x || !y) Fail(path, "is outside the range of 28.4 coordinates");
  return {*x, *y};
}

// Integer calls take the nearest pixel, halves up as the fixed-point form rounds.
POINTL Reader::PointL(const Json& value, const std::string& path) const {
  if (!value.is_array() || value.size() != 2) Fail(path, "must be a point [x, y]");
  const auto coordinate = [&](size_t i) {
    // Adding a half and taking the floor rounds halves upwards on both sides of zero: 2.5 gives 3
    // and -2.5 gives -2.
    const double v = std::floor(Number(value[i], Index(path, i)) + 0.5);
    // Checked after rounding and before the cast, because converting an out-of-range double to
    // LONG is undefined.
    if (v < static_cast<double>(kLongMin) || v > static_cast<double>(kLongMax)) {
      Fail(Index(path, i), "is outside the range of 32-bit coordinates");
    }
    return static_cast<LONG>(v);
  };
  return {coordinate(0), coordinate(1)};
}

RECTL Reader::Rect(const Json& value, const std::string& path) const {
  if (!value.is_array() || value.size() != 4) {
    Fail(path, "must be a rectangle [left, top, right, bottom]");
  }
  // The four edges are stored as given, with no check that left precedes right. Clip adds that
  // check for its own rectangles.
  return {Long(value[0], Index(path, 0)), Long(value[1], Index(path, 1)),
          Long(value[2], Index(path, 2)), Long(value[3], Index(path, 3))};
}

std::vector<RECTL> Reader::Rects(const Json& value, const std::string& path, bool nonEmpty) const {
  ExpectArray(value, path);
  // A clip made of rectangles needs at least one, while the extra rectangles of a text call may be
  // an empty list; the flag tells the two uses apart.
  if (nonEmpty && value.empty()) Fail(path, "must hold at least one rectangle");
  std::vector<RECTL> rects;
  for (size_t i = 0; i < value.size(); ++i) rects.push_back(Rect(value[i], Index(path, i)));
  return rects;
}

ULONG Reader::Colour(const Json& value, const std::string& path) const {
  return ParseColour(value, source_, path);
}

// Two notations lead to the same PathSpec: a string is parsed as SVG path data, and an object
// lists the records one by one, which gives the job direct control over flags and points.
PathSpec Reader::Path(const Json& value, const std::string& path) const {
  if (value.is_string()) {
    try {
      return ParsePathData(value.get<std::string>());
    } catch (const PathDataError& e) {
      // The parser knows only the position within its string; rethrowing through Fail adds the
      // place in the job file.
      Fail(path, "character " + std::to_string(e.position) + ": " + e.what);
    }
  }
  if (!value.is_object()) {
    Fail(path, "must be SVG path data or {\"records\": [...]}, not " + TypeName(value));
  }
  CheckKeys(value, path, {"records"});
  const std::string rp = Member(path, "records");
  const Json& records = Required(value, path, "records");
  ExpectArray(records, rp);
  PathSpec spec;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string p = Index(rp, i);
    CheckKeys(records[i], p, {"flags", "points"});
    PathRecord record;
    if (const Json* flags = Find(records[i], "flags")) {
      for (const std::string& flag : Strings(*flags, Member(p, "flags"))) {
        // Flags accumulate, so BEGINSUBPATH (1) with CLOSEFIGURE (8) gives 9, and naming one twice
        // changes nothing. A record without "flags" keeps its initial value.
        record.flags |= Lookup(*this, kPathFlags, flag, Member(p, "flags"), "a record flag");
      }
    }
    if (const Json* points = Find(records[i], "points")) {
      const std::string pp = Member(p, "points");
      ExpectArray(*points, pp);
      for (size_t k = 0; k < points->size(); ++k) {
        record.points.push_back(PointFix((*points)[k], Index(pp, k)));
      }
    }
    spec.records.push_back(std::move(record));
  }
  return spec;
}

FLONG Reader::FillMode(const Json& value, const std::string& path) const {
  return Lookup(*this, kFillModes, String(value, path), path, "a fill mode");
}

// Takes a pointer to tell three cases apart: no key leaves the default ClipSpec, an explicit null
// asks for kind None, and an object gives exactly one of a rectangle, a list of rectangles or a
// path.
ClipSpec Reader::Clip(const Json* value, const std::string& path) const {
  ClipSpec clip;
  if (value == nullptr) return clip;
  if (value->is_null()) {
    clip.kind = ClipSpec::Kind::None;
    return clip;
  }
  const std::string kind = OneOf(*value, path, {"rect", "rects", "path"}, {"fill"});
  const std::string kp = Member(path, kind);
  // OneOf lets "fill" through beside any of the three kinds, so its pairing with a path has to be
  // checked separately.
  if (kind != "path" && value->contains("fill")) Fail(Member(path, "fill"), "belongs to path only");
  // A region is a set of pixels; a rectangle turned inside out names none of them.
  const auto ordered = [&](const RECTL& r, const std::string& p) {
    // Equal edges are allowed, so an empty rectangle passes; only a negative width or height
    // fails.
    if (r.right < r.left || r.bottom < r.top) Fail(p, "has its right or bottom before its start");
    return r;
  };
  if (kind == "rect") {
    clip.kind = ClipSpec::Kind::Rect;
    clip.rect = ordered(Rect(value->at("rect"), kp), kp);
  } else if (kind == "rects") {
    clip.kind = ClipSpec::Kind::Region;
    clip.rects = Rects(value->at("rects"), kp, true);
    // Called just for its check; the returned copy is dropped. Going by index lets the error name
    // the offending rectangle.
    for (size_t i = 0; i < clip.rects.size(); ++i) ordered(clip.rects[i], Index(kp, i));
  } else {
    clip.kind = ClipSpec::Kind::Path;
    clip.path = Path(value->at("path"), kp);
    if (const Json* fill = Find(*value, "fill"))
      clip.fillMode = FillMode(*fill, Member(path, "fill"));
  }
  return clip;
}

// The JSON type selects the brush: null gives the default BrushSpec, a string or number a solid
// colour, and an object a hatch or a pattern.
BrushSpec Reader::Brush(const Json& value, const std::string& path) const {
  BrushSpec brush;
  if (value.is_null()) return brush;
  if (value.is_string() || value.is_number()) {
    brush.kind = BrushSpec::Kind::Solid;
    brush.colour = Colour(value, path);
    return brush;
  }
  if (!value.is_object())
    Fail(path, "must be a colour, a hatch or a pattern, not " + TypeName(value));
  const std::string kind = OneOf(value, path, {"hatch", "pattern"}, {"colour", "background"});
  if (kind == "pattern") {
    // OneOf accepts these two keys with either kind, so a pattern has to turn them away itself.
    for (const char* key : {"colour", "background"}) {
      if (value.contains(key)) Fail(Member(path, key), "belongs to a hatch only");
    }
    brush.kind = BrushSpec::Kind::Pattern;
    brush.pattern = Image(value.at("pattern"), Member(path, "pattern"));
    return brush;
  }
  brush.kind = BrushSpec::Kind::Hatch;
  brush.colour = 0;  // black lines on white unless the job says otherwise
  brush.hatch = Lookup(*this, kHatches, String(value.at("hatch"), Member(path, "hatch")),
                       Member(path, "hatch"), "a hatch");
  if (const Json* c = Find(value, "colour")) brush.colour = Colour(*c, Member(path, "colour"));
  if (const Json* b = Find(value, "background")) {
    brush.background = Colour(*b, Member(path, "background"));
  }
  return brush;
}

LineSpec Reader::Line(const Json& value, const std::string& path) const {
  CheckKeys(value, path,
            {"width", "geometric", "join", "cap", "miterLimit", "style", "alternate", "startGap"});
  LineSpec line;
  // This key is read before the rest because it decides how the width and the style entries are
  // stored. FLOAT_LONG is a union: 1.0f read back as a LONG would be 1065353216, so the flag and
  // the member written must agree.
  const Json* geometric = Find(value, "geometric");
  const bool isGeometric = geometric != nullptr && Bool(*geometric, Member(path, "geometric"));
  if (isGeometric) {
    line.fl |= LA_GEOMETRIC;
    // Sets the one-pixel default again as a float, since a geometric line reads its width from
    // that side of the union.
    line.elWidth.e = 1.0f;
  }
  if (const Json* w = Find(value, "width")) {
    const std::string p = Member(path, "width");
    if (isGeometric) {
      const double width = Number(*w, p);
      if (width < 0 || width > 1e6) Fail(p, "must be a width from 0 to 1000000 pixels");
      line.elWidth.e = static_cast<FLOAT>(width);
    } else {
      line.elWidth.l = static_cast<LONG>(Integer(*w, p, 0, kLongMax));
    }
  }
  if (const Json* j = Find(value, "join")) {
    line.iJoin = Lookup(*this, kJoins, String(*j, Member(path, "join")), Member(path, "join"),
                        "a line join");
  }
  if (const Json* c = Find(value, "cap")) {
    line.iEndCap =
        Lookup(*this, kCaps, String(*c, Member(path, "cap")), Member(path, "cap"), "a line cap");
  }
  if (const Json* m = Find(value, "miterLimit")) {
    line.eMiterLimit = static_cast<FLOAT>(Number(*m, Member(path, "miterLimit")));
  }
  if (const Json* s = Find(value, "style")) {
    const std::string p = Member(path, "style");
    ExpectArray(*s, p);
    for (size_t i = 0; i < s->size(); ++i) {
      FLOAT_LONG entry{};
      // Same split as for the width: geometric lines take fractional lengths through the float
      // member, others whole non-negative numbers through the integer one.
      if (isGeometric) {
        entry.e = static_cast<FLOAT>(Number((*s)[i], Index(p, i)));
      } else {
        entry.l = static_cast<LONG>(Integer((*s)[i], Index(p, i), 0, kLongMax));
      }
      line.style.push_back(entry);
    }
    // An empty array leaves the flag clear, so the line is not marked as styled without any
    // lengths to go with it.
    if (!line.style.empty()) line.fl |= LA_STYLED;
  }
  if (const Json* a = Find(value, "alternate"); a && Bool(*a, Member(path, "alternate"))) {
    line.fl |= LA_ALTERNATE;
  }
  if (const Json* g = Find(value, "startGap"); g && Bool(*g, Member(path, "startGap"))) {
    line.fl |= LA_STARTGAP;
  }
  return line;
}

std::optional<TransformSpec> Reader::Transform(const Json& value, const std::string& path) const {
  // Null gives no transform at all, which a caller can tell from an identity matrix.
  if (value.is_null()) return std::nullopt;
  if (!value.is_array() || value.size() != 6) {
    Fail(path, "must be [m11, m12, m21, m22, dx, dy] or null");
  }
  FLOAT m[6];
  // The order in the array is the order of the TransformSpec members, so [2, 0, 0, 2, 10, 0]
  // doubles both axes and shifts by 10 in x.
  for (size_t i = 0; i < 6; ++i) m[i] = static_cast<FLOAT>(Number(value[i], Index(path, i)));
  return TransformSpec{m[0], m[1], m[2], m[3], m[4], m[5]};
}

// A number is one R2 code (1 to 16) for both halves or a whole MIX (background << 8 |
// foreground); a name gives both halves; {"foreground", "background"} gives each.
MIX Reader::Mix(const Json& value, const std::string& path) const {
  const auto code = [&](const Json& v, const std::string& p) -> ULONG {
    if (v.is_string()) return Lookup(*this, kMixes, v.get<std::string>(), p, "a mix");
    return static_cast<ULONG>(Integer(v, p, 1, 16));
  };
  if (value.is_object()) {
    CheckKeys(value, path, {"foreground", "background"});
    const ULONG fore = code(Required(value, path, "foreground"), Member(path, "foreground"));
    const ULONG back = code(Required(value, path, "background"), Member(path, "background"));
    return back << 8 | fore;
  }
  // Negatives are stopped before the unsigned read below, which would turn -1 into a huge number.
  // Failing here also lets the message name both accepted forms.
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0) {
    Fail(path, "must be an R2 code from 1 to 16 or a MIX from 0x101 to 0x1010");
  }
  if (value.is_number_integer() && value.get<std::uint64_t>() > 16) {
    // Numbers from 17 to 0x100 are neither an R2 code nor a whole MIX, and this range refuses
    // them.
    const auto mix = static_cast<ULONG>(Integer(value, path, 0x101, 0x1010));
    const ULONG fore = mix & 0xFF, back = mix >> 8;
    // The range alone is not enough: 0x0120 lies within it, but its low byte is 32.
    if (fore < 1 || fore > 16 || back < 1 || back > 16) {
      Fail(path, "must hold R2 codes from 1 to 16 in both bytes");
    }
    return mix;
  }
  const ULONG r2 = code(value, path);
  // A single code fills both halves, so 13 becomes 0x0D0D.
  return r2 << 8 | r2;
}

// A number up to 255 or a name is a ROP3 for both halves; a larger number is the whole ROP4
// (background << 8 | foreground); {"foreground", "background"} gives each.
ROP4 Reader::Rop(const Json& value, const std::string& path) const {
  const auto rop3 = [&](const Json& v, const std::string& p) -> ULONG {
    if (v.is_string()) return Lookup(*this, kRop3s, v.get<std::string>(), p, "a raster operation");
    return static_cast<ULONG>(Integer(v, p, 0, 255));
  };
  if (value.is_object()) {
    CheckKeys(value, path, {"foreground", "background"});
    const ULONG fore = rop3(Required(value, path, "foreground"), Member(path, "foreground"));
    const ULONG back = rop3(Required(value, path, "background"), Member(path, "background"));
    return back << 8 | fore;
  }
  // Negative numbers are not unsigned, so they fall through to rop3, whose range of 0 to 255
  // refuses them.
  if (value.is_number_integer() && value.is_number_unsigned() && value.get<std::uint64_t>() > 255) {
    return static_cast<ROP4>(Integer(value, path, 0, 0xFFFF));
  }
  const ULONG r = rop3(value, path);
  // The byte is doubled: 0xCC becomes 0xCCCC. A ROP4 whose background byte is zero, such as
  // 0x00CC, therefore cannot be written as a plain number and needs the object form.
  return r << 8 | r;
}

TranslateKind Reader::Translate(const Json& value, const std::string& path) const {
  // Null has to be caught first, as String expects text. The two names are matched exactly.
  if (value.is_null()) return TranslateKind::None;
  const std::string text = String(value, path);
  if (text == "auto") return TranslateKind::Auto;
  if (text == "identity") return TranslateKind::Identity;
  Fail(path, "must be \"auto\", \"identity\" or null");
}

}  // namespace vq::host::jobfile
