/*
 * Turns a string and a font description into a pair of driver-style objects, a STROBJ and a
 * FONTOBJ, and answers the STROBJ_ and FONTOBJ_ calls on them. Make opens the face, places the
 * glyphs, measures the background rectangle and builds the font's metrics block; the constructor
 * then enters both objects in a process-wide registry. The services look a pointer up there under
 * one lock, so a pointer that was not handed out, or whose owner is gone, is refused without being
 * read. Glyph bitmaps are rendered on first request and cached until the TextObjects is destroyed,
 * which also ends the life of the pointers given out.
 */
#include "gdi/textobjects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <numbers>
#include <unordered_map>

#include "gdi/fontface.h"
#include "win32/text.h"

namespace vq {

namespace {

// The data record points into the bits block, so the two must live and die together. Entries sit
// on the heap because callers keep the address of the data while the cache goes on growing.
struct GlyphEntry {
  GLYPHDATA data{};
  std::unique_ptr<std::uint8_t[]> bits;  // the GLYPHBITS block
};

// The STROBJ points into the text and, when asked for, into the glyph vector, so neither may be
// changed once Make has filled the object. The enumeration cursor is the index of the next glyph
// to hand out; a batch of 0 means all that remain at once.
struct StringParts {
  STROBJ object{};
  std::u16string text;
  std::u32string characters;  // of a glyph-index string, one per glyph, when given
  std::vector<GLYPHPOS> glyphs;
  size_t next = 0;
  size_t batch = 0;
};

// The glyph cache is keyed by glyph index alone, which is enough because one face has one size,
// turn and set of simulations.
struct FontParts {
  FONTOBJ object{};
  std::unique_ptr<gdi::FontFace> face;
  std::unique_ptr<std::uint8_t[]> ifi;
  std::map<HGLYPH, std::unique_ptr<GlyphEntry>> glyphs;
};

// The objects handed out, so that the services can tell theirs from any other pointer.
struct Registry {
  // Guards more than the two maps: the enumeration cursors and the glyph caches are also changed
  // only while it is held. It is not recursive, so code running under it must not call the
  // services again.
  std::mutex lock;
  std::unordered_map<const STROBJ*, StringParts*> strings;
  std::unordered_map<const FONTOBJ*, FontParts*> fonts;
};

// The registry is never destroyed, so text objects freed during process exit still find it.
Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

std::atomic<ULONG> nextUniq{1};

// Used in pairs to round a rectangle outward, so that partly covered pixels stay inside it.
LONG Floor(double value) { return static_cast<LONG>(std::floor(value)); }
LONG Ceil(double value) { return static_cast<LONG>(std::ceil(value)); }

// The block of an IFIMETRICS with its four names behind it.
std::unique_ptr<std::uint8_t[]> BuildIfiMetrics(const gdi::FontFace& face) {
  const gdi::DesignMetrics& d = face.design();
  const TEXTMETRICW& tm = face.metrics();
  std::u16string style = face.styleName();
  // A simulated style replaces the style name from the file, since the glyphs are no longer drawn
  // in the file's own style.
  if (face.simulatedBold() || face.simulatedItalic()) {
    style = face.simulatedBold() && face.simulatedItalic() ? u"Bold Italic"
            : face.simulatedBold()                         ? u"Bold"
                                                           : u"Italic";
  }
  const std::u16string unique = face.faceName() + u" " + style;
  // Family, style, face and unique name; the order must match the offsets assigned below.
  const std::u16string* names[] = {&face.faceName(), &style, &face.faceName(), &unique};
  size_t size = sizeof(IFIMETRICS);
  PTRDIFF offsets[4];
  for (int i = 0; i < 4; ++i) {
    offsets[i] = static_cast<PTRDIFF>(size);
    // Offsets count bytes from the start of the block, and the extra unit is the terminating NUL:
    // a name of 5 units takes 12 bytes.
    size += (names[i]->size() + 1) * sizeof(WCHAR);
  }
  // Rounds the block up to a multiple of 8 bytes, so 210 becomes 216. The zeroed memory supplies
  // the NULs, as only the characters themselves are copied.
  size = (size + 7) / 8 * 8;
  auto block = std::make_unique<std::uint8_t[]>(size);
  std::memset(block.get(), 0, size);
  for (int i = 0; i < 4; ++i) {
    std::memcpy(block.get() + offsets[i], names[i]->data(), names[i]->size() * sizeof(WCHAR));
  }

  IFIMETRICS ifi{};
  ifi.cjThis = static_cast<ULONG>(size);
  ifi.dpwszFamilyName = offsets[0];
  ifi.dpwszStyleName = offsets[1];
  ifi.dpwszFaceName = offsets[2];
  ifi.dpwszUniqueName = offsets[3];
  ifi.lItalicAngle = d.italicAngle;
  ifi.jWinCharSet = tm.tmCharSet;
  ifi.jWinPitchAndFamily = tm.tmPitchAndFamily;
  ifi.usWinWeight = static_cast<USHORT>(tm.tmWeight);
  ifi.flInfo = ((tm.tmPitchAndFamily & TMPF_TRUETYPE) ? FM_INFO_TECH_TRUETYPE
                                                      : FM_INFO_TECH_OUTLINE_NOT_TRUETYPE) |
               FM_INFO_ARB_XFORMS | FM_INFO_1BPP;
  ifi.fsSelection = d.fsSelection;
  // Bold and regular exclude each other, so setting one clears the other; italic below follows the
  // same rule.
  if (face.simulatedBold()) ifi.fsSelection = (ifi.fsSelection | FM_SEL_BOLD) & ~FM_SEL_REGULAR;
  if (face.simulatedItalic()) {
    ifi.fsSelection = (ifi.fsSelection | FM_SEL_ITALIC) & ~FM_SEL_REGULAR;
  }
  ifi.fsType = d.fsType;
  // From here the design values go in as font units, not scaled to the requested size.
  ifi.fwdUnitsPerEm = d.unitsPerEm;
  ifi.fwdLowestPPEm = d.lowestPPEm;
  ifi.fwdWinAscender = d.winAscender;
  ifi.fwdWinDescender = d.winDescender;
  ifi.fwdMacAscender = d.macAscender;
  ifi.fwdMacDescender = d.macDescender;
  ifi.fwdMacLineGap = d.macLineGap;
  ifi.fwdTypoAscender = d.typoAscender;
  ifi.fwdTypoDescender = d.typoDescender;
  ifi.fwdTypoLineGap = d.typoLineGap;
  ifi.fwdAveCharWidth = d.aveCharWidth;
  ifi.fwdMaxCharInc = d.maxCharInc;
  ifi.fwdCapHeight = d.capHeight;
  ifi.fwdXHeight = d.xHeight;
  ifi.fwdSubscriptXSize = d.subscriptXSize;
  ifi.fwdSubscriptYSize = d.subscriptYSize;
  ifi.fwdSubscriptXOffset = d.subscriptXOffset;
  ifi.fwdSubscriptYOffset = d.subscriptYOffset;
  ifi.fwdSuperscriptXSize = d.superscriptXSize;
  ifi.fwdSuperscriptYSize = d.superscriptYSize;
  ifi.fwdSuperscriptXOffset = d.superscriptXOffset;
  ifi.fwdSuperscriptYOffset = d.superscriptYOffset;
  ifi.fwdUnderscoreSize = d.underscoreSize;
  ifi.fwdUnderscorePosition = d.underscorePosition;
  ifi.fwdStrikeoutSize = d.strikeoutSize;
  ifi.fwdStrikeoutPosition = d.strikeoutPosition;
  ifi.wcFirstChar = tm.tmFirstChar;
  ifi.wcLastChar = tm.tmLastChar;
  ifi.wcDefaultChar = tm.tmDefaultChar;
  ifi.wcBreakChar = tm.tmBreakChar;
  // The byte versions saturate instead of dropping the high byte: a last character of 0xFFFD
  // becomes 0xFF, not 0xFD.
  ifi.chFirstChar = static_cast<BYTE>(std::min<WCHAR>(tm.tmFirstChar, 0xFF));
  ifi.chLastChar = static_cast<BYTE>(std::min<WCHAR>(tm.tmLastChar, 0xFF));
  ifi.chDefaultChar = static_cast<BYTE>(std::min<WCHAR>(tm.tmDefaultChar, 0xFF));
  ifi.chBreakChar = static_cast<BYTE>(std::min<WCHAR>(tm.tmBreakChar, 0xFF));
  // These directions describe the unturned design; the escapement does not enter into them.
  ifi.ptlBaseline = {1, 0};
  ifi.ptlAspect = {1, 1};
  ifi.ptlCaret = {0, 1};
  // The design box keeps yMin in top and yMax in bottom, while this rectangle wants the larger y
  // in top, hence the swap. A box of -100, -200, 1000, 900 is stored as -100, 900, 1000, -200.
  ifi.rclFontBox = {d.box.left, d.box.bottom, d.box.right, d.box.top};
  std::memcpy(ifi.achVendId, d.vendor, 4);
  std::memcpy(&ifi.panose, d.panose, sizeof(ifi.panose));
  std::memcpy(block.get(), &ifi, sizeof(ifi));
  return block;
}

// Answers the cached glyph or renders and caches it; the caller must hold the registry lock. A
// failed render gives null and is not remembered, so the next request tries again.
GlyphEntry* GlyphFor(FontParts& font, HGLYPH glyph) {
  const auto cached = font.glyphs.find(glyph);
  if (cached != font.glyphs.end()) return cached->second.get();

  gdi::GlyphImage image;
  // The identity transform is enough, because Render already turns the glyph with the escapement.
  if (!font.face->Render(glyph, gdi::Transform{}, &image)) return nullptr;
  auto entry = std::make_unique<GlyphEntry>();
  const size_t rows = image.pitch * image.height;
  // A very small bitmap could make header plus rows shorter than the declared structure, so the
  // block is never smaller than a whole GLYPHBITS.
  const size_t size = std::max(sizeof(GLYPHBITS), offsetof(GLYPHBITS, aj) + rows);
  entry->bits = std::make_unique<std::uint8_t[]>(size);
  std::memset(entry->bits.get(), 0, size);
  GLYPHBITS header{};
  // The image measures y upward and the bitmap origin y downward: a top of 12 becomes -12.
  header.ptlOrigin = {image.left, -image.top};
  header.sizlBitmap = {static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
  // Only the fields before the pixel array are copied; the rows then start exactly at that array.
  std::memcpy(entry->bits.get(), &header, offsetof(GLYPHBITS, aj));
  std::memcpy(entry->bits.get() + offsetof(GLYPHBITS, aj), image.bits.data(), rows);

  GLYPHDATA& data = entry->data;
  data.gdf.pgb = reinterpret_cast<GLYPHBITS*>(entry->bits.get());
  data.hg = glyph;
  // These fields are 28.4 fixed point, so pixels are multiplied by 16: an advance of 7 is stored
  // as 112. They keep y upward, so a top of 12 and a height of 15 give an ink bottom of -48.
  data.fxD = image.advance * 16;
  data.fxA = image.left * 16;
  data.fxAB = (image.left + static_cast<LONG>(image.width)) * 16;
  data.fxInkTop = image.top * 16;
  data.fxInkBottom = (image.top - static_cast<LONG>(image.height)) * 16;
  // The ink rectangle is in whole pixels with y downward; the same glyph runs from -12 to 3.
  data.rclInk = {image.left, -image.top, image.left + static_cast<LONG>(image.width),
                 -image.top + static_cast<LONG>(image.height)};
  // 32.32 fixed point with y downward. The increments are widened to 64 bits first, since the
  // product does not fit in 32.
  data.ptqD = {static_cast<LONGLONG>(image.cellIncX) * (LONGLONG{1} << 32),
               -static_cast<LONGLONG>(image.cellIncY) * (LONGLONG{1} << 32)};
  // The pointer is taken before the move; the entry itself stays where it is on the heap.
  GlyphEntry* result = entry.get();
  font.glyphs.emplace(glyph, std::move(entry));
  return result;
}

}  // namespace

// Both halves share one heap block that never moves. The registry is keyed by the addresses of the
// objects inside it, so Parts may change owner but must not be copied elsewhere.
struct TextObjects::Parts {
  StringParts string;
  FontParts font;
};

LOGFONTW LogFontFor(const FontDescription& font) {
  LOGFONTW request{};
  // A height of either sign is taken as the em height, which a LOGFONTW marks with a negative
  // value; 0 stays 0 and asks for the default.
  request.lfHeight = font.height > 0 ? -font.height : font.height;
  request.lfWeight = font.weight;
  request.lfItalic = font.italic ? 1 : 0;
  request.lfEscapement = font.escapement;
  request.lfOrientation = font.escapement;
  request.lfCharSet = DEFAULT_CHARSET;
  const std::u16string face = Utf8ToUtf16(font.face);
  // Cuts the name to 31 units, so the last unit of the zeroed field remains as its NUL.
  const size_t units = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::copy_n(face.data(), units, request.lfFaceName);
  return request;
}

// From here on the services accept both pointers, so the parts must be complete before they are
// passed in.
TextObjects::TextObjects(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  registry.strings.emplace(&parts_->string.object, &parts_->string);
  registry.fonts.emplace(&parts_->font.object, &parts_->font);
  gdi::NoteObjectMade();
}

// Both objects leave the registry before the face is given away, so no lookup can reach a font
// without a face. Keep runs with the registry lock held and must not call back into these
// services.
TextObjects::~TextObjects() {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  registry.strings.erase(&parts_->string.object);
  registry.fonts.erase(&parts_->font.object);
  gdi::NoteObjectFreed();
  gdi::Keep(std::move(parts_->font.face));
}

STROBJ* TextObjects::strobj() { return &parts_->string.object; }
FONTOBJ* TextObjects::fontobj() { return &parts_->font.object; }

// The converted string is a temporary that lasts until the inner Make returns, which is long
// enough because that one copies the text. The handler here covers the conversion's own
// allocation.
std::unique_ptr<TextObjects> TextObjects::Make(std::string_view utf8, const FontDescription& font,
                                               const TextPlacement& placement) {
  try {
    return Make(std::u16string_view(Utf8ToUtf16(utf8)), font, placement);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Builds everything in a local Parts and registers it only at the end, so an early return leaves
// nothing behind in the registry.
std::unique_ptr<TextObjects> TextObjects::Make(std::u16string_view text,
                                               const FontDescription& font,
                                               const TextPlacement& placement) {
  try {
    const LOGFONTW request = LogFontFor(font);
    // Widened to 64 bits because the absolute value of the lowest LONG does not fit in a LONG.
    if (std::abs(static_cast<std::int64_t>(request.lfHeight)) > 16384) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto parts = std::make_unique<Parts>();
    FontParts& fontParts = parts->font;
    fontParts.face = gdi::OpenKept(request);
    if (!fontParts.face) return nullptr;
    const gdi::FontFace& face = *fontParts.face;

    StringParts& string = parts->string;
    string.text = std::u16string(text);
    // With glyph indices each 16-bit unit is one glyph and surrogates are not joined; otherwise a
    // pair counts as one character.
    const std::u32string characters = placement.glyphIndices
                                          ? std::u32string(string.text.begin(), string.text.end())
                                          : gdi::CodePoints(string.text.data(), string.text.size());
    const bool placed = !placement.positions.empty();
    // Positions must match the glyphs, not the text units: a letter and a surrogate pair are 3
    // units but need 2 positions. Characters are accepted only beside glyph indices, again one per
    // glyph.
    if ((placed && placement.positions.size() != characters.size()) ||
        (!placement.characters.empty() &&
         (!placement.glyphIndices || placement.characters.size() != characters.size()))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    string.characters = placement.characters;

    // The baseline runs along the escapement: in device pixels (y downward) a glyph's advance
    // moves the pen by (cos, -sin) times its width, and its cell's depth points along (sin, cos).
    const double radians = face.escapement() * std::numbers::pi / 1800.0;
    // At quarter turns the computed cosine or sine is not exactly 0. Rounding removes the tiny
    // remainder, which could otherwise push the outward-rounded rectangle out by a pixel.
    const bool quarter = face.escapement() % 900 == 0;
    const double c = quarter ? std::round(std::cos(radians)) : std::cos(radians);
    const double s = quarter ? std::round(std::sin(radians)) : std::sin(radians);
    const double ascent = face.metrics().tmAscent;
    const double descent = face.metrics().tmDescent;

    // An empty string keeps these values and gets an empty rectangle at the origin.
    double left = placement.origin.x, right = left, top = placement.origin.y, bottom = top;
    bool first = true;
    double pen = 0;
    bool sameY = true, sameX = true;
    string.glyphs.reserve(characters.size());
    for (size_t i = 0; i < characters.size(); ++i) {
      const UINT glyph = placement.glyphIndices ? characters[i] : face.GlyphIndex(characters[i]);
      LONG advance = 0;
      if (!face.Advance(glyph, &advance)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
      }
      // Positions are rounded from the running total, not from the previous glyph, so rounding
      // errors do not add up. At 45 degrees with advances of 10, the ninth glyph is at 80 *
      // 0.7071, rounded to 57; adding 7 each time would give 56.
      POINTL at = placed ? placement.positions[i]
                         : POINTL{placement.origin.x + static_cast<LONG>(std::lround(pen * c)),
                                  placement.origin.y - static_cast<LONG>(std::lround(pen * s))};
      pen += advance;
      if (i > 0) {
        sameY = sameY && at.y == string.glyphs.front().ptl.y;
        sameX = sameX && at.x == string.glyphs.front().ptl.x;
      }
      string.glyphs.push_back(GLYPHPOS{glyph, nullptr, at});
      // The cell: along the baseline from 0 to the advance, across from the ascent to the descent.
      for (const double u : {0.0, static_cast<double>(advance)}) {
        for (const double v : {-ascent, descent}) {
          // At (100, 50) with advance 10, ascent 12 and descent 3, an unturned cell spans x 100 to
          // 110 and y 38 to 53. Turned by 900 it spans x 88 to 103 and y 40 to 50.
          const double x = at.x + u * c + v * s;
          const double y = at.y - u * s + v * c;
          // The first corner replaces the starting values, since explicitly placed glyphs may lie
          // far from the origin, which must not stretch the rectangle.
          if (first) {
            left = right = x;
            top = bottom = y;
            first = false;
          }
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }

    STROBJ& object = string.object;
    object.cGlyphs = static_cast<ULONG>(string.glyphs.size());
    object.flAccel = (placed ? 0 : SO_FLAG_DEFAULT_PLACEMENT) |
                     (placement.glyphIndices ? SO_GLYPHINDEX_TEXTOUT : 0);
    // Both the turn and the actual positions must agree, as given positions can leave the
    // baseline. A string of one glyph passes the position test by itself, and text turned by 1800
    // gets neither flag.
    if (face.escapement() == 0 && sameY) object.flAccel |= SO_HORIZONTAL;
    if ((face.escapement() == 900 || face.escapement() == 2700) && sameX) {
      object.flAccel |= SO_VERTICAL;
    }
    object.ulCharInc = 0;
    object.rclBkGround = {Floor(left), Floor(top), Ceil(right), Ceil(bottom)};
    // When null, the caller has to fetch the glyphs through STROBJ_bEnum.
    object.pgp = placement.positionsInObject ? string.glyphs.data() : nullptr;
    object.pwszOrg = string.text.data();
    string.batch = placement.batchSize;

    FONTOBJ& fontObject = fontParts.object;
    // One number serves all three identity fields and is new for each text object, so two objects
    // made from the same font still differ.
    const ULONG uniq = nextUniq++;
    fontObject.iUniq = uniq;
    fontObject.iFace = 1;
    fontObject.cxMax = static_cast<ULONG>(std::max<LONG>(0, face.metrics().tmMaxCharWidth));
    fontObject.flFontType =
        ((face.metrics().tmPitchAndFamily & TMPF_TRUETYPE) ? FO_TYPE_TRUETYPE : 0) |
        (face.simulatedBold() ? FO_SIM_BOLD : 0) | (face.simulatedItalic() ? FO_SIM_ITALIC : 0);
    fontObject.iTTUniq = uniq;
    fontObject.iFile = uniq;
    fontObject.sizLogResPpi = placement.resolution;
    // The em height in points: 50 pixels at 300 per inch are 12. Without a vertical resolution the
    // field stays 0, which also avoids dividing by zero.
    if (placement.resolution.cy > 0) {
      fontObject.ulStyleSize =
          static_cast<ULONG>(std::lround(face.emPixels() * 72.0 / placement.resolution.cy));
    }
    fontParts.ifi = BuildIfiMetrics(face);
    return std::unique_ptr<TextObjects>(new TextObjects(std::move(parts)));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

}  // namespace vq

// Rewinds the enumeration to the first glyph; an unknown pointer is ignored.
void STROBJ_vEnumStart(STROBJ* pstro) {
  vq::Registry& registry = vq::TheRegistry();
  std::lock_guard guard(registry.lock);
  const auto found = registry.strings.find(pstro);
  if (found != registry.strings.end()) found->second->next = 0;
}

// The result tells whether more glyphs remain, not whether some were delivered. With 5 glyphs and
// a batch of 2 the calls give 2 and TRUE, 2 and TRUE, 1 and FALSE, so the caller must use the
// glyphs before acting on FALSE. Further calls give 0 until the enumeration is restarted.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
  if (pc) *pc = 0;
  if (ppgpos) *ppgpos = nullptr;
  vq::Registry& registry = vq::TheRegistry();
  std::lock_guard guard(registry.lock);
  const auto found = registry.strings.find(pstro);
  if (!pc || !ppgpos || found == registry.strings.end()) return FALSE;
  vq::StringParts& string = *found->second;
  // The cursor never passes the end, so this subtraction cannot wrap.
  const size_t remaining = string.glyphs.size() - string.next;
  const size_t count = string.batch ? std::min(string.batch, remaining) : remaining;
  if (count > 0) *ppgpos = string.glyphs.data() + string.next;
  *pc = static_cast<ULONG>(count);
  string.next += count;
  return string.next < string.glyphs.size() ? TRUE : FALSE;
}

// Serves one glyph per call and only as a bitmap; any other request answers 0. The pointer stored
// leads into the glyph cache, so the caller does not free it and may use it until the text object
// is destroyed.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  if (iMode != FO_GLYPHBITS || cGlyph != 1 || !phg || !ppvGlyph) return 0;
  try {
    vq::Registry& registry = vq::TheRegistry();
    // Held through the rendering too, because that step may add to the font's cache.
    std::lock_guard guard(registry.lock);
    const auto found = registry.fonts.find(pfo);
    if (found == registry.fonts.end()) return 0;
    vq::GlyphEntry* entry = vq::GlyphFor(*found->second, *phg);
    if (!entry) return 0;
    *ppvGlyph = &entry->data;
    return 1;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

// Answers the block built by Make, the same one at each call; it belongs to the text object and is
// not the caller's to free.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  vq::Registry& registry = vq::TheRegistry();
  std::lock_guard guard(registry.lock);
  const auto found = registry.fonts.find(pfo);
  if (found == registry.fonts.end()) return nullptr;
  return reinterpret_cast<IFIMETRICS*>(found->second->ifi.get());
}

namespace vq {

// The names are copied, so the facts remain usable after the text object is gone. If memory runs
// out during a copy, the result is false and the facts may be partly filled.
bool QueryFontObject(FONTOBJ* font, FontObjectFacts* facts) {
  if (facts == nullptr) return false;
  try {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto found = registry.fonts.find(font);
    if (found == registry.fonts.end()) return false;
    const gdi::FontFace& face = *found->second->face;
    facts->emPixels = face.emPixels();
    facts->escapement = face.escapement();
    facts->simulatedBold = face.simulatedBold();
    facts->simulatedItalic = face.simulatedItalic();
    facts->faceName = face.faceName();
    facts->styleName = face.styleName();
    return true;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

// Also false for a known string that was made without characters, so the caller cannot tell this
// from an unknown pointer.
bool StringObjectCharacters(STROBJ* text, std::u32string* characters) {
  if (characters == nullptr) return false;
  try {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto found = registry.strings.find(text);
    if (found == registry.strings.end() || found->second->characters.empty()) return false;
    *characters = found->second->characters;
    return true;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

// Gives a view of the face's table data, not a copy, to be used only while the text object lives.
// An empty table is reported like an absent one, and the outputs are then left untouched.
bool FontObjectTable(FONTOBJ* font, const char (&tag)[5], const BYTE** data, size_t* size) {
  if (data == nullptr || size == nullptr) return false;
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  const auto found = registry.fonts.find(font);
  if (found == registry.fonts.end()) return false;
  const std::span<const std::uint8_t> table = found->second->face->TableByName(tag);
  if (table.empty()) return false;
  *data = table.data();
  *size = table.size();
  return true;
}

}  // namespace vq
