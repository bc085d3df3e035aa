/*
 * Turns a logical font request into an open FreeType face and answers its metrics, raw tables and
 * one-bit glyph images. A request is looked up among the process's private fonts, then in the
 * machine's font table, then through fontconfig. The chosen bytes are checked and loaded, the
 * pixel size is set, and the metrics are worked out from that size. Measuring and drawing a glyph
 * both load its outline into the face's single glyph slot. Faces of private fonts can be handed
 * back and picked up again by an identical request, and the private fonts and the kept faces each
 * have their own lock.
 */
#include "gdi/fontface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

#include "environment.h"
#include "win32/text.h"

namespace vq::gdi {

// Owns the FreeType handles of one font. The face has to go before the library it was opened from,
// and null handles are skipped, so a half-finished Load can be torn down too.
struct FontFace::Library {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

// Larger than any glyph a printer page needs, small enough that one glyph bitmap stays a few
// dozen megabytes.
constexpr LONG kMaxPixels = 16384;
// 12 points on the 96-pixel screen, for a request that leaves the height open.
constexpr LONG kDefaultEmPixels = 16;
// The slant of a simulated italic (x moves by this much per unit of y).
constexpr double kObliqueSlant = 0.2126;

// Matches what TagAsDword makes of the bytes 't' 't' 'c' 'f', with the first in the low byte.
// FindDirectory reads the same four bytes big-endian and so compares with 0x74746366.
constexpr DWORD kTagCollection = 0x66637474;  // "ttcf" as it lies in the file

// Does no bounds check: the caller must know that at + 4 bytes exist. The casts come before the
// shifts because a byte promotes to signed int, which a shift by 24 could overflow.
std::uint32_t ReadBe32(std::span<const std::uint8_t> data, size_t at) {
  return static_cast<std::uint32_t>(data[at]) << 24 |
         static_cast<std::uint32_t>(data[at + 1]) << 16 |
         static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
}
std::uint16_t ReadBe16(std::span<const std::uint8_t> data, size_t at) {
  return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}
// A tag as the services take it: its four characters in file order, the first in the low byte.
DWORD TagAsDword(std::span<const std::uint8_t> data, size_t at) {
  return static_cast<DWORD>(data[at]) | static_cast<DWORD>(data[at + 1]) << 8 |
         static_cast<DWORD>(data[at + 2]) << 16 | static_cast<DWORD>(data[at + 3]) << 24;
}

// Every table record of the offset table at `at` must lie inside the file: the services hand
// these tables out by their records, and a file cut short must not make them read past it.
bool DirectoryFits(std::span<const std::uint8_t> file, size_t at) {
  // The first test keeps the unsigned subtraction from wrapping. The 12 bytes are the offset
  // table's header, with the table count at byte 4.
  if (at > file.size() || file.size() - at < 12) return false;
  const size_t tables = ReadBe16(file, at + 4);
  // Divides what is left by the 16 bytes of a record instead of multiplying the count. With 60
  // bytes left, (60 - 12) / 16 gives room for 3 records, so a count of 4 is refused.
  if ((file.size() - at - 12) / 16 < tables) return false;
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = at + 12 + 16 * i;
    const std::uint64_t offset = ReadBe32(file, record + 8);
    const std::uint64_t length = ReadBe32(file, record + 12);
    // Compares the length with what remains after the offset, so no sum has to be formed. A table
    // that ends exactly at the end of the file passes.
    if (offset > file.size() || length > file.size() - offset) return false;
  }
  return true;
}

// kSfnt means the table records were checked and may be walked, kOther leaves the verdict to
// FreeType, and kDamaged makes Load fail before FreeType sees the bytes.
enum class FileKind { kSfnt, kOther, kDamaged };

// Where the offset table of face `index` starts, for a TrueType or OpenType file or collection.
FileKind FindDirectory(std::span<const std::uint8_t> file, long index, size_t* at) {
  if (file.size() < 4) return FileKind::kOther;
  const std::uint32_t version = ReadBe32(file, 0);
  *at = 0;
  if (version == 0x74746366) {  // a collection: the faces' offset tables are listed at 12
    if (file.size() < 12) return FileKind::kDamaged;
    const std::uint64_t faces = ReadBe32(file, 8);
    // The list of 4-byte offsets must fit for all the faces the header claims, not just for the
    // one asked for, and this also keeps the read below inside the file.
    if (index < 0 || static_cast<std::uint64_t>(index) >= faces || (file.size() - 12) / 4 < faces) {
      return FileKind::kDamaged;
    }
    *at = ReadBe32(file, 12 + 4 * static_cast<size_t>(index));
  } else if (version != 0x00010000 && version != 0x74727565 && version != 0x4F54544F) {
    return FileKind::kOther;  // not an sfnt file: FreeType decides whether it is a font
  }
  // In a collection the offset counts from the start of the file, so the table records are checked
  // against the whole file either way.
  return DirectoryFits(file, *at) ? FileKind::kSfnt : FileKind::kDamaged;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  // tellg answers -1 when the seek failed, which the size test below turns into a failure.
  const std::streamoff size = in.tellg();
  // The services answer sizes as DWORDs, so a larger file could not be handed out whole.
  if (size < 0 || static_cast<std::uint64_t>(size) >= GDI_ERROR) return false;
  in.seekg(0, std::ios::beg);
  bytes->resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes->data()), size);
  // A read that came up short sets the stream's fail state, so a partly filled buffer is reported
  // as a failure.
  return static_cast<bool>(in);
}

struct ResolvedFace {
  std::string path;
  int index = 0;
  std::u16string name;
  bool declared = false;  // from the machine's font table
};

std::u16string RequestedFace(const LOGFONTW& request) {
  return std::u16string(request.lfFaceName, WideLength(request.lfFaceName, LF_FACESIZE));
}

// The private fonts of the process, by face.
struct PrivateFonts {
  // Guards byFace only. The font bytes are immutable and shared, so a reader that has taken its
  // pointer goes on without the lock, even if the font is replaced or removed meanwhile.
  std::mutex lock;
  std::map<std::u16string, std::shared_ptr<const std::vector<std::uint8_t>>> byFace;
};
PrivateFonts& ThePrivateFonts() {
  // Never deleted, so the table can still be used while other statics are destroyed at exit.
  static PrivateFonts* fonts = new PrivateFonts();
  return *fonts;
}
// Null when no private font has that name. The comparison is exact, case included, unlike the
// lookup in the machine's font table.
std::shared_ptr<const std::vector<std::uint8_t>> PrivateFont(const std::u16string& face) {
  PrivateFonts& fonts = ThePrivateFonts();
  std::lock_guard guard(fonts.lock);
  const auto found = fonts.byFace.find(face);
  return found != fonts.byFace.end() ? found->second : nullptr;
}

// Faces of private fonts given back, the most recent first.
struct KeptFaces {
  // Guards faces, whose entries pair the request's bytes with the open face. An entry owns its
  // face until OpenKept takes it out or it is dropped.
  std::mutex lock;
  std::vector<std::pair<std::string, std::unique_ptr<FontFace>>> faces;
};
KeptFaces& TheKeptFaces() {
  static KeptFaces* kept = new KeptFaces();
  return *kept;
}
constexpr size_t kKeptFaces = 32;
// The raw bytes of the request are the key, including those after the face name's NUL. Two
// requests that differ only there do not match, which merely costs a fresh Open.
std::string RequestKey(const LOGFONTW& request) {
  return std::string(reinterpret_cast<const char*>(&request), sizeof request);
}
void ForgetKept(const std::u16string& face) {
  KeptFaces& kept = TheKeptFaces();
  std::lock_guard guard(kept.lock);
  std::erase_if(kept.faces, [&](const auto& entry) { return entry.second->faceName() == face; });
}

// The font table of the machine first: it names the font this machine has under that face.
bool ResolveDeclared(const std::u16string& face, ResolvedFace* out) {
  const auto& table = CurrentEnvironment().system.fonts;
  const auto found = table.find(Utf16ToUtf8(face));
  if (found == table.end()) return false;
  // The index stays 0, so a collection named in the table gives its first face.
  out->path = found->second;
  // Takes the spelling of the table's key, which can differ in letter case from the one requested.
  out->name = Utf8ToUtf16(found->first);
  out->declared = true;
  return true;
}

// Then the installed fonts, matched on family, weight and slant; a family that is not installed
// gets the closest match, as everywhere else on this computer.
// fontconfig is set up once per process and taken down at its exit, so that what it read from
// its configuration is given back like everything else.
bool FontconfigReady() {
  // A function-local static is initialised once even with several threads calling, and a failed
  // start is remembered, so later calls fail at once without trying again.
  static const bool ready = [] {
    if (!FcInit()) return false;
    std::atexit([] { FcFini(); });
    return true;
  }();
  return ready;
}

bool ResolveInstalled(const LOGFONTW& request, const std::u16string& face, ResolvedFace* out) {
  if (!FontconfigReady()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  const std::string family = Utf16ToUtf8(face);
  // Without a family in the pattern fontconfig falls back to its default family, so an empty face
  // name still finds a font.
  if (!family.empty()) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  // A weight of 0 means the caller does not care and becomes 400, as does a negative one. Larger
  // values are capped at 1000, the top of the OpenType scale.
  const LONG weight = request.lfWeight > 0 ? std::min<LONG>(request.lfWeight, 1000) : FW_NORMAL;
  // fontconfig has its own weight scale, so the value is converted: 400 becomes 80 and 700 becomes
  // 200.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, request.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to have been made on the pattern: first the
  // configuration's rules, then defaults for what is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  FcChar8* name = nullptr;
  int index = 0;
  // The strings fetched here belong to the match, so they are copied into the result before the
  // match is destroyed.
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    out->path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out->index = index;
    out->name = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch
                    ? Utf8ToUtf16(reinterpret_cast<const char*>(name))
                    : face;
  }
  FcPatternDestroy(match);
  return found;
}

// FreeType's 16.16 fixed point: the oblique slant 0.2126 becomes 13933.
FT_Fixed ToFixed(double value) { return static_cast<FT_Fixed>(std::lround(value * 65536.0)); }

LONG RoundToLong(double value) { return static_cast<LONG>(std::lround(value)); }

// cos and sin of a turn in tenths of a degree, exact for the quarter turns.
void TurnOf(LONG tenths, double* c, double* s) {
  switch (tenths) {
    case 0:
      *c = 1, *s = 0;
      return;
    case 900:
      *c = 0, *s = 1;
      return;
    case 1800:
      *c = -1, *s = 0;
      return;
    case 2700:
      *c = 0, *s = -1;
      return;
    default: {
      // Only the other angles come here, because the library's cos and sin leave tiny remainders
      // at quarter turns. 450 is 45 degrees and gives about 0.7071 for both.
      const double radians = tenths * std::numbers::pi / 1800.0;
      *c = std::cos(radians);
      *s = std::sin(radians);
    }
  }
}

// The product applies b first and then a, so the order of the arguments matters to Render.
Transform Multiply(const Transform& a, const Transform& b) {
  return {a.xx * b.xx + a.xy * b.yx, a.xx * b.xy + a.xy * b.yy, a.yx * b.xx + a.yy * b.yx,
          a.yx * b.xy + a.yy * b.yy};
}

}  // namespace

std::u32string CodePoints(const WCHAR* text, size_t units) {
  return Utf16ToCodePoints(std::u16string_view(text, units));
}

// Defined here because destroying the held Library needs its full definition, which only this file
// has.
FontFace::~FontFace() = default;

// The first source that knows the face decides: if a private font's bytes fail to load, the result
// is null and no other source is tried. Load reads request_, so that is stored first.
std::unique_ptr<FontFace> FontFace::Open(const LOGFONTW& request) {
  std::unique_ptr<FontFace> font(new FontFace());
  font->request_ = request;
  const std::u16string face = RequestedFace(request);
  if (const auto held = PrivateFont(face)) {
    font->faceName_ = face;
    // Private fonts are drawn unhinted. The flag also tells Keep which faces it may hold on to.
    font->hinted_ = false;
    // Load takes its bytes by value, so the face gets its own copy and stays usable after the
    // private font is removed.
    if (!font->Load(*held, 0)) return nullptr;
    return font;
  }
  ResolvedFace resolved;
  if (!ResolveDeclared(face, &resolved) && !ResolveInstalled(request, face, &resolved)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<std::uint8_t> file;
  if (!ReadWholeFile(resolved.path, &file)) {
    // A file that the machine's table names but that cannot be read counts as a missing font,
    // while one that fontconfig found counts as bad data.
    SetLastError(resolved.declared ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_DATA);
    return nullptr;
  }
  font->faceName_ = resolved.name;
  if (!font->Load(std::move(file), resolved.index)) return nullptr;
  return font;
}

// Moves the face out of the list, so a kept face has one user at a time; a second identical
// request meanwhile opens its own. The lock is released before Open, which may read a whole file.
std::unique_ptr<FontFace> OpenKept(const LOGFONTW& request) {
  const std::string key = RequestKey(request);
  {
    KeptFaces& kept = TheKeptFaces();
    std::lock_guard guard(kept.lock);
    for (auto entry = kept.faces.begin(); entry != kept.faces.end(); ++entry) {
      if (entry->first != key) continue;
      std::unique_ptr<FontFace> face = std::move(entry->second);
      kept.faces.erase(entry);
      return face;
    }
  }
  return FontFace::Open(request);
}

// Takes ownership in any case: a face that does not qualify is closed when the function returns.
void Keep(std::unique_ptr<FontFace> face) {
  if (face == nullptr || face->hinted_) return;
  // Only a font still held privately under that face is kept.
  if (!PrivateFont(face->faceName())) return;
  KeptFaces& kept = TheKeptFaces();
  std::lock_guard guard(kept.lock);
  // The key is computed from the face before emplace moves it, since std::move by itself only
  // casts.
  kept.faces.emplace(kept.faces.begin(), RequestKey(face->request()), std::move(face));
  // New entries go to the front, so the one at the back was given back longest ago.
  if (kept.faces.size() > kKeptFaces) kept.faces.pop_back();
}

// Needs request_ and hinted_ set beforehand. The steps build on each other: checked bytes, open
// face, simulated styles, pixel size, then metrics. On failure the last error is set and the
// caller drops the object.
bool FontFace::Load(std::vector<std::uint8_t> file, long index) {
  file_ = std::move(file);
  const FileKind kind = FindDirectory(file_, index, &directoryOffset_);
  if (kind == FileKind::kDamaged) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  sfnt_ = kind == FileKind::kSfnt;
  ft_ = std::make_unique<Library>();
  if (FT_Init_FreeType(&ft_->library) != 0) {
    // Keeps the destructor from closing a library that never started.
    ft_->library = nullptr;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // FreeType reads from this buffer without copying it, so file_ must not change or move its
  // storage while the face is open.
  if (FT_New_Memory_Face(ft_->library, file_.data(), static_cast<FT_Long>(file_.size()), index,
                         &ft_->face) != 0) {
    ft_->face = nullptr;
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  FT_Face face = ft_->face;
  // Glyphs are drawn from outlines, so bitmap-only fonts are refused. The em size divides in
  // SetSize and FillMetrics, so it must not be zero.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // FreeType selects a Unicode map by itself on opening, so none is set only if the font lacks
  // one.
  if (!face->charmap) {
    // A symbol font has only its symbol map; its characters sit at 0xF000 and up.
    FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
  }
  if (face->style_name) styleName_ = Utf8ToUtf16(face->style_name);

  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF, so the pointer alone is not enough.
  const bool os2Usable = os2 && os2->version != 0xFFFF;
  const bool fontBold =
      (face->style_flags & FT_STYLE_FLAG_BOLD) || (os2Usable && os2->usWeightClass >= 600);
  // Bold is simulated only if the request wants at least 600 and the font is not bold already: 700
  // on a regular face thickens it, 700 on a bold face does not. The italic below follows the same
  // rule.
  bold_ = request_.lfWeight >= FW_SEMIBOLD && !fontBold;
  italic_ = request_.lfItalic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  // Brings the angle into 0 to 3599, since % keeps the sign in C++: -900 becomes 2700, which
  // TurnOf has an exact case for.
  escapement_ = ((request_.lfEscapement % 3600) + 3600) % 3600;
  // Has to come before FillMetrics, which reads the pixel sizes set here and may measure a glyph.
  if (!SetSize()) return false;
  FillMetrics();
  FillDesign();
  return true;
}

// Collects the font's own values in design units, independent of the size asked for. Fields whose
// table is absent keep their initial values.
void FontFace::FillDesign() {
  FT_Face face = ft_->face;
  DesignMetrics& d = design_;
  // Several sources are unsigned or wider than 16 bits. A plain cast would turn 40000 into -25536;
  // this gives 32767.
  const auto toShort = [](long value) {
    return static_cast<SHORT>(std::clamp<long>(value, -32768, 32767));
  };
  d.unitsPerEm = toShort(face->units_per_EM);
  d.box = {static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMin),
           static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMax)};
  d.maxCharInc = toShort(face->max_advance_width);
  d.underscoreSize = toShort(face->underline_thickness);
  d.underscorePosition = toShort(face->underline_position);
  if (const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD))) {
    d.lowestPPEm = toShort(head->Lowest_Rec_PPEM);
  }
  if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
    d.macAscender = hhea->Ascender;
    d.macDescender = hhea->Descender;
    d.macLineGap = hhea->Line_Gap;
  }
  if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
    // The table holds degrees in 16.16 fixed point and the result is in tenths: -819200 is -12.5
    // degrees and becomes -125.
    d.italicAngle = static_cast<LONG>(std::lround(post->italicAngle / 65536.0 * 10));
  }
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (!os2 || os2->version == 0xFFFF) return;
  d.winAscender = toShort(os2->usWinAscent);
  d.winDescender = toShort(os2->usWinDescent);
  d.typoAscender = os2->sTypoAscender;
  d.typoDescender = os2->sTypoDescender;
  d.typoLineGap = os2->sTypoLineGap;
  d.aveCharWidth = os2->xAvgCharWidth;
  // These two fields exist only from version 2 of the table on.
  d.capHeight = os2->version >= 2 ? os2->sCapHeight : 0;
  d.xHeight = os2->version >= 2 ? os2->sxHeight : 0;
  d.subscriptXSize = os2->ySubscriptXSize;
  d.subscriptYSize = os2->ySubscriptYSize;
  d.subscriptXOffset = os2->ySubscriptXOffset;
  d.subscriptYOffset = os2->ySubscriptYOffset;
  d.superscriptXSize = os2->ySuperscriptXSize;
  d.superscriptYSize = os2->ySuperscriptYSize;
  d.superscriptXOffset = os2->ySuperscriptXOffset;
  d.superscriptYOffset = os2->ySuperscriptYOffset;
  d.strikeoutSize = os2->yStrikeoutSize;
  d.strikeoutPosition = os2->yStrikeoutPosition;
  d.fsSelection = os2->fsSelection;
  d.fsType = os2->fsType;
  d.weight = os2->usWeightClass;
  std::copy_n(os2->panose, 10, d.panose);
  for (int i = 0; i < 4; ++i) d.vendor[i] = static_cast<BYTE>(os2->achVendID[i]);
}

// A negative height asks for the em size, a positive one for the whole cell from ascent to
// descent, and 0 for the default. A nonzero width scales the horizontal em on its own.
bool FontFace::SetSize() {
  FT_Face face = ft_->face;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const double unitsPerEm = face->units_per_EM;
  // The descender is normally negative, so the difference is the full height. The Windows ascent
  // and descent replace it when they are present and not both zero.
  double cellUnits = face->ascender - face->descender;
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    cellUnits = os2->usWinAscent + os2->usWinDescent;
  }
  if (cellUnits <= 0) cellUnits = unitsPerEm;

  // 64 bits, so that negating the smallest LONG cannot overflow.
  const std::int64_t height = request_.lfHeight;
  std::int64_t em = kDefaultEmPixels;
  if (height < 0) em = -height;
  // With 2048 units per em and a cell of 2288 units, a height of 50 gives 50 * 2048 / 2288 =
  // 44.76, so an em of 45 pixels.
  if (height > 0) em = std::max<std::int64_t>(1, std::llround(height * unitsPerEm / cellUnits));
  std::int64_t emX = em;
  if (request_.lfWidth != 0 && os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0) {
    const std::int64_t width = std::abs(static_cast<std::int64_t>(request_.lfWidth));
    // Picks the em at which the average character gets the requested width: 20 pixels with an
    // average of 904 units and 2048 per em gives 45.
    emX = std::max<std::int64_t>(1, std::llround(width * unitsPerEm / os2->xAvgCharWidth));
  }
  if (em > kMaxPixels || emX > kMaxPixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  emPixels_ = static_cast<LONG>(em);
  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(emX), static_cast<FT_UInt>(em)) != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

void FontFace::FillMetrics() {
  FT_Face face = ft_->face;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const bool os2Usable = os2 && os2->version != 0xFFFF;
  // The scales come from the sizes FreeType was given, and the two axes differ when the request
  // set a width.
  const double scaleY = static_cast<double>(face->size->metrics.y_ppem) / face->units_per_EM;
  const double scaleX = static_cast<double>(face->size->metrics.x_ppem) / face->units_per_EM;

  double ascentUnits = face->ascender;
  double descentUnits = -face->descender;
  if (os2Usable && os2->usWinAscent + os2->usWinDescent > 0) {
    ascentUnits = os2->usWinAscent;
    descentUnits = os2->usWinDescent;
  }
  TEXTMETRICW& tm = metrics_;
  tm.tmAscent = RoundToLong(ascentUnits * scaleY);
  tm.tmDescent = RoundToLong(descentUnits * scaleY);
  // A cell height asked for is the height the font gets.
  if (request_.lfHeight > 0 && request_.lfHeight >= tm.tmAscent) {
    // The descent takes up the rounding. For the height of 50 above, with an em of 45, 1854 units
    // of ascent round to 41 and 434 of descent to 10, which makes 51, so the descent becomes 9.
    tm.tmDescent = request_.lfHeight - tm.tmAscent;
  }
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - emPixels_;
  if (hhea) {
    // The line gap shrinks by as much as the Windows cell is taller than the hhea one. A gap of 67
    // with cells of 2400 and 2288 units gives -45, which ends up as 0.
    const double gap =
        hhea->Line_Gap - ((ascentUnits + descentUnits) - (hhea->Ascender - hhea->Descender));
    tm.tmExternalLeading = std::max<LONG>(0, RoundToLong(gap * scaleY));
  }
  const LONG boldExtra = bold_ ? 1 : 0;
  if (os2Usable && os2->xAvgCharWidth > 0) {
    tm.tmAveCharWidth = RoundToLong(os2->xAvgCharWidth * scaleX) + boldExtra;
  } else {
    LONG advance = 0;
    // Without an average in the font the width of 'x' stands in, or half an em if that cannot be
    // measured. Advance already includes the simulated bold.
    tm.tmAveCharWidth = Advance(GlyphIndex(U'x'), &advance) ? advance : emPixels_ / 2;
  }
  tm.tmMaxCharWidth = RoundToLong(face->max_advance_width * scaleX) + boldExtra;
  tm.tmWeight = bold_                                      ? FW_BOLD
                : os2Usable                                ? os2->usWeightClass
                : (face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD
                                                           : FW_NORMAL;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = os2Usable ? os2->usFirstCharIndex : 0x20;
  tm.tmLastChar = os2Usable ? os2->usLastCharIndex : 0xFF;
  tm.tmDefaultChar = os2Usable && os2->version >= 2 ? os2->usDefaultChar : 0;
  tm.tmBreakChar = os2Usable && os2->version >= 2 && os2->usBreakChar ? os2->usBreakChar : 0x20;
  const bool italic = request_.lfItalic || (face->style_flags & FT_STYLE_FLAG_ITALIC);
  tm.tmItalic = italic ? 255 : 0;
  tm.tmUnderlined = request_.lfUnderline ? 255 : 0;
  tm.tmStruckOut = request_.lfStrikeOut ? 255 : 0;

  BYTE family = 0;
  if (FT_IS_FIXED_WIDTH(face)) {
    family = FF_MODERN;
  } else if (os2Usable && os2->panose[0] == 2) {  // Latin text: the serif style tells
    // Serif styles 11 to 13 are the sans serif ones in PANOSE; other values, including "any" and
    // "no fit", count as roman.
    family = os2->panose[1] >= 11 && os2->panose[1] <= 13 ? FF_SWISS : FF_ROMAN;
  }
  const bool trueType = sfnt_ && !TableByName("glyf").empty();
  // Despite its name, TMPF_FIXED_PITCH is set for fonts of variable pitch. The TrueType bit needs
  // a glyf table, so an OpenType font with CFF outlines does not get it.
  tm.tmPitchAndFamily = static_cast<BYTE>((FT_IS_FIXED_WIDTH(face) ? 0 : TMPF_FIXED_PITCH) |
                                          TMPF_VECTOR | (trueType ? TMPF_TRUETYPE : 0) | family);
  const bool symbol = face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL;
  tm.tmCharSet = symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
}

// The span points into file_ and is valid only as long as this object lives. Tag 0 and the
// collection tag give the whole file, other tags the table of the chosen face; a font that is not
// sfnt has none.
bool FontFace::Table(DWORD tag, std::span<const std::uint8_t>* data) const {
  if (!sfnt_) return false;
  if (tag == 0 || tag == kTagCollection) {
    *data = file_;
    return true;
  }
  const std::span<const std::uint8_t> file(file_);
  const size_t tables = ReadBe16(file, directoryOffset_ + 4);
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = directoryOffset_ + 12 + 16 * i;
    if (TagAsDword(file, record) != tag) continue;
    // The records were checked against the file's size when it was opened.
    *data = file.subspan(ReadBe32(file, record + 8), ReadBe32(file, record + 12));
    return true;
  }
  return false;
}

// The tag is four characters and a NUL. Going through unsigned char avoids sign extension, and a
// missing table comes back as an empty span.
std::span<const std::uint8_t> FontFace::TableByName(const char (&tag)[5]) const {
  const DWORD value = static_cast<DWORD>(static_cast<unsigned char>(tag[0])) |
                      static_cast<DWORD>(static_cast<unsigned char>(tag[1])) << 8 |
                      static_cast<DWORD>(static_cast<unsigned char>(tag[2])) << 16 |
                      static_cast<DWORD>(static_cast<unsigned char>(tag[3])) << 24;
  std::span<const std::uint8_t> data;
  return Table(value, &data) ? data : std::span<const std::uint8_t>();
}

// Returns 0, the missing glyph, if the font lacks the character. In a symbol font 'A' (0x41) is
// tried again as 0xF041.
UINT FontFace::GlyphIndex(char32_t character) const {
  FT_Face face = ft_->face;
  UINT glyph = FT_Get_Char_Index(face, character);
  if (glyph == 0 && character < 0x100 && face->charmap &&
      face->charmap->encoding == FT_ENCODING_MS_SYMBOL) {
    glyph = FT_Get_Char_Index(face, 0xF000 + character);
  }
  return glyph;
}

// Overwrites the face's glyph slot, so an earlier outline or bitmap is gone after this call.
// Though const, it changes FreeType's state, so one face must not be used by two threads at once.
bool FontFace::LoadOutline(UINT glyph) const {
  FT_Face face = ft_->face;
  if (glyph >= static_cast<UINT>(face->num_glyphs)) return false;
  if (FT_Load_Glyph(face, glyph,
                    FT_LOAD_NO_BITMAP | (hinted_ ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING)) != 0)
    return false;
  return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
}

namespace {
// How far a simulated bold thickens the strokes, in 1/64 pixel.
FT_Pos BoldStrength(FT_Face face) {
  // The em size times the scale is the em in 1/64 pixel, of which a 24th is taken: an em of 48
  // pixels is 3072, which gives 128, or 2 pixels.
  return FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
}
// Rounds 1/64 pixels to whole ones: 100 is 1.56 pixels, and (100 + 32) >> 6 gives 2.
LONG AdvancePixels(FT_Pos advance) { return static_cast<LONG>((advance + 32) >> 6); }
}  // namespace

// Widths are cached by glyph index, which holds because size and bold are settled in Load and not
// changed afterwards. Failures are not cached.
bool FontFace::Advance(UINT glyph, LONG* advance) const {
  if (const auto known = advances_.find(glyph); known != advances_.end()) {
    *advance = known->second;
    return true;
  }
  if (!LoadOutline(glyph)) return false;
  FT_Pos x = ft_->face->glyph->advance.x;
  // The same amount that Render adds, so a measured width matches the drawn glyph's advance.
  if (bold_) x += BoldStrength(ft_->face);
  *advance = AdvancePixels(x);
  advances_.emplace(glyph, *advance);
  return true;
}

// The outline is thickened, then slanted and turned, then checked for size and drawn in one bit
// per pixel. On failure the image may already hold the advance and cell increments, so it must not
// be used.
bool FontFace::Render(UINT glyph, const Transform& extra, GlyphImage* image) const {
  if (!LoadOutline(glyph)) return false;
  FT_Face face = ft_->face;
  FT_GlyphSlot slot = face->glyph;
  FT_Pos advance = slot->advance.x;
  if (bold_) {
    const FT_Pos strength = BoldStrength(face);
    if (FT_Outline_Embolden(&slot->outline, strength) != 0) return false;
    advance += strength;
  }
  image->advance = AdvancePixels(advance);

  Transform turn;
  // Fills in cos and sin for a counter-clockwise turn with y pointing up: at 900 the x axis (1, 0)
  // goes to (0, 1).
  TurnOf(escapement_, &turn.yy, &turn.yx);
  turn.xx = turn.yy;
  turn.xy = -turn.yx;
  Transform shape;
  if (italic_) shape.xy = kObliqueSlant;
  // Read from the right: the slant comes first, then the escapement, then the caller's transform.
  // Slanting after the turn would lean the glyph along the wrong axis.
  const Transform m = Multiply(extra, Multiply(turn, shape));
  if (m.xx != 1 || m.xy != 0 || m.yx != 0 || m.yy != 1) {
    FT_Matrix matrix{ToFixed(m.xx), ToFixed(m.xy), ToFixed(m.yx), ToFixed(m.yy)};
    FT_Outline_Transform(&slot->outline, &matrix);
  }
  // The advance is turned along with the glyph: 20 pixels at 900 with no extra transform give an
  // increment of (0, 20).
  image->cellIncX = RoundToLong(m.xx * image->advance);
  image->cellIncY = RoundToLong(m.yx * image->advance);

  // A damaged outline can reach far outside the em; such a glyph is refused, not drawn.
  FT_BBox box;
  // Measured after the transform, which can enlarge the outline, and before FT_Render_Glyph
  // allocates a bitmap of that size.
  FT_Outline_Get_CBox(&slot->outline, &box);
  constexpr FT_Pos kLimit = static_cast<FT_Pos>(2 * kMaxPixels) << 6;
  if (box.xMax - box.xMin > kLimit || box.yMax - box.yMin > kLimit) return false;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;

  // A glyph without ink, such as a space, becomes a single clear pixel, so callers get a nonempty
  // image and still have the advance.
  if (bitmap.width == 0 || bitmap.rows == 0) {
    image->width = image->height = 1;
    image->left = image->top = 0;
    image->pitch = 1;
    image->bits.assign(1, 0);
    return true;
  }
  image->width = bitmap.width;
  image->height = bitmap.rows;
  image->left = slot->bitmap_left;
  image->top = slot->bitmap_top;
  // Rows are packed to whole bytes: 17 pixels take 3. FreeType's rows may be longer, so they are
  // copied one by one using its own pitch.
  image->pitch = (bitmap.width + 7) / 8;
  image->bits.assign(image->pitch * bitmap.rows, 0);
  const size_t sourcePitch = static_cast<size_t>(std::abs(bitmap.pitch));
  for (size_t row = 0; row < bitmap.rows; ++row) {
    // A negative pitch stores the bottom row first.
    const size_t sourceRow = bitmap.pitch < 0 ? bitmap.rows - 1 - row : row;
    std::copy_n(bitmap.buffer + sourceRow * sourcePitch, image->pitch,
                image->bits.begin() + static_cast<std::ptrdiff_t>(row * image->pitch));
  }
  return true;
}

}  // namespace vq::gdi

namespace vq {

// The name must leave room for its NUL in a LOGFONTW. The bytes are copied but not parsed, so a
// broken font is noticed only when Open loads it.
bool AddPrivateFont(const std::u16string& face, const void* data, size_t size) {
  if (face.empty() || face.size() >= LF_FACESIZE || data == nullptr || size == 0 ||
      size >= GDI_ERROR) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  try {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    auto held = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size);
    // Kept faces carry the old bytes and would otherwise answer requests for the new font. This
    // call releases its lock before the next one is taken, so the two locks are not held together.
    gdi::ForgetKept(face);
    gdi::PrivateFonts& fonts = gdi::ThePrivateFonts();
    std::lock_guard guard(fonts.lock);
    fonts.byFace[face] = std::move(held);
    return true;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

// Returns false if no private font had that name. Faces already handed out go on working from
// their own copy of the bytes.
bool RemovePrivateFont(const std::u16string& face) {
  gdi::ForgetKept(face);
  gdi::PrivateFonts& fonts = gdi::ThePrivateFonts();
  std::lock_guard guard(fonts.lock);
  return fonts.byFace.erase(face) != 0;
}

}  // namespace vq
