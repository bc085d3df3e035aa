// The drawing calls of a page, each read into a DrawCall with the keys its hook takes.

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "jobfile/reader.h"

namespace vq::host::jobfile {

namespace {

using Kind = DrawCall::Kind;

// The keys member only refers to its backing array. That works because the entries below are
// brace-initialised at namespace scope, which gives those arrays the lifetime of the table; a
// CallForm copied out of a temporary would be left with a dangling list.
struct CallForm {
  std::string_view name;
  Kind kind;
  std::initializer_list<std::string_view> keys;
};

// clang-format off
const CallForm kCalls[] = {
    {"StrokePath", Kind::StrokePath,
     {"path", "clip", "transform", "brush", "brushOrigin", "line", "mix"}},
    {"FillPath", Kind::FillPath, {"path", "clip", "brush", "brushOrigin", "mix", "options"}},
    {"StrokeAndFillPath", Kind::StrokeAndFillPath,
     {"path", "clip", "transform", "strokeBrush", "line", "fillBrush", "brushOrigin", "mix",
      "options"}},
    {"Paint", Kind::Paint, {"clip", "brush", "brushOrigin", "mix"}},
    {"LineTo", Kind::LineTo, {"from", "to", "clip", "brush", "bounds", "mix"}},
    {"BitBlt", Kind::BitBlt,
     {"target", "source", "mask", "clip", "translate", "sourcePoint", "maskPoint", "brush",
      "brushOrigin", "rop"}},
    {"CopyBits", Kind::CopyBits, {"target", "source", "clip", "translate", "sourcePoint"}},
    {"StretchBlt", Kind::StretchBlt,
     {"target", "source", "mask", "clip", "translate", "sourceRect", "maskPoint", "mode"}},
    {"StretchBltROP", Kind::StretchBltROP,
     {"target", "source", "mask", "clip", "translate", "sourceRect", "maskPoint", "mode", "brush",
      "brushOrigin", "rop"}},
    {"PlgBlt", Kind::PlgBlt,
     {"points", "source", "mask", "clip", "translate", "sourceRect", "maskPoint", "mode"}},
    {"TransparentBlt", Kind::TransparentBlt,
     {"target", "source", "clip", "translate", "sourceRect", "transparentColour"}},
    {"AlphaBlend", Kind::AlphaBlend,
     {"target", "source", "clip", "translate", "sourceRect", "constantAlpha", "perPixelAlpha"}},
    {"GradientFill", Kind::GradientFill, {"vertices", "rectangles", "triangles", "mode", "clip"}},
    {"TextOut", Kind::TextOut,
     {"text", "glyphs", "font", "origin", "positions", "clip", "extraRects", "opaqueRect",
      "foreground", "opaqueBrush", "brushOrigin", "mix"}},
    {"TextOutAsBitmap", Kind::TextOutAsBitmap,
     {"text", "glyphs", "font", "origin", "positions", "clip", "extraRects", "opaqueRect",
      "foreground", "opaqueBrush", "brushOrigin", "mix"}},
};
// clang-format on

const CallForm* FormOf(std::string_view name) {
  // The match is exact, including case. The result points into the static table and needs no
  // release; null means that the name is no drawing call.
  for (const auto& form : kCalls) {
    if (form.name == name) return &form;
  }
  return nullptr;
}

struct NamedMode {
  std::string_view name;
  ULONG value;
};
// These are the GDI values 1 to 4 in order, the same range that ReadBitmapKeys accepts when the
// mode is given as a number.
constexpr NamedMode kStretchModes[] = {{"blackOnWhite", BLACKONWHITE},
                                       {"whiteOnBlack", WHITEONBLACK},
                                       {"colorOnColor", COLORONCOLOR},
                                       {"halftone", HALFTONE}};
constexpr NamedMode kGradientModes[] = {{"rectH", GRADIENT_FILL_RECT_H},
                                        {"rectV", GRADIENT_FILL_RECT_V},
                                        {"triangle", GRADIENT_FILL_TRIANGLE}};

// Decides whether Drawing hands the call to ReadBitmapKeys. A new bitmap call has to be added here
// as well as to kCalls, or its source and target keys would pass the key check and then never be
// read.
bool IsBitmapCall(Kind kind) {
  return kind == Kind::BitBlt || kind == Kind::CopyBits || kind == Kind::StretchBlt ||
         kind == Kind::StretchBltROP || kind == Kind::PlgBlt || kind == Kind::TransparentBlt ||
         kind == Kind::AlphaBlend;
}

// The pixel value a colour has in a source of the given format: what TransparentBlt compares
// the source's pixels with.
std::optional<ULONG> PixelOf(const ImageSpec& source, ULONG colour) {
  // The colour has red in its lowest byte, as a COLORREF does, whereas the pixel formats below
  // have blue lowest, so the channels are taken apart and put back in reverse order.
  const ULONG r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  switch (source.format) {
    case BMF_16BPP:
      // Five bits per channel with red on top: the low three bits of each are dropped, so pure red
      // becomes 0x7C00 and white 0x7FFF.
      return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case BMF_24BPP:
    case BMF_32BPP:
      return r << 16 | g << 8 | b;  // B, G, R in memory read as one little-endian number
    default: {
      // In the remaining formats a pixel is a palette index, so the answer is the position of the
      // first entry equal to the colour. There is no nearest match; a colour missing from the
      // palette gives no value, and the callers choose what that means.
      const auto it = std::find(source.palette.begin(), source.palette.end(), colour);
      if (it == source.palette.end()) return std::nullopt;
      return static_cast<ULONG>(it - source.palette.begin());
    }
  }
}

size_t CodePoints(const std::u16string& text) {
  size_t count = 0;
  // Counts every unit except low surrogates, so a surrogate pair counts once, through its high
  // half. A letter followed by a pair is three units and gives 2.
  for (char16_t unit : text) count += unit < 0xDC00 || unit > 0xDFFF;
  return count;
}

}  // namespace

bool Reader::IsDrawingCall(const std::string& name) { return FormOf(name) != nullptr; }

// The name must already have passed IsDrawingCall, because the result of FormOf is dereferenced
// unchecked. Unknown keys are refused first; then the values shared by several calls are read, and
// last the groups that belong to one kind of call. Keys left out keep the defaults of DrawCall
// unless a reader sets another.
DrawCall Reader::Drawing(const std::string& name, const Json& value,
                         const std::string& path) const {
  const CallForm& form = *FormOf(name);
  {
    // The "call" key is accepted for every form though no table entry lists it. As this check
    // refuses keys foreign to the form, the reads below can try each shared key without asking
    // which call they are in.
    std::vector<std::string_view> keys{"call"};
    keys.insert(keys.end(), form.keys.begin(), form.keys.end());
    for (const auto& [key, item] : value.items()) {
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        Fail(Member(path, key), "unknown key for " + name);
      }
    }
  }
  DrawCall call;
  // Has to be set before ReadBitmapKeys runs, since that method takes its decisions from
  // call.kind.
  call.kind = form.kind;
  const auto has = [&](const char* key) { return Find(value, key); };
  const auto at = [&](const char* key) { return Member(path, key); };

  // Passed as a pointer, unlike the other values, because a missing clip and an explicit null mean
  // different things to Clip.
  call.clip = Clip(has("clip"), at("clip"));
  if (const Json* v = has("path")) call.path = Path(*v, at("path"));
  if (const Json* v = has("transform")) call.transform = Transform(*v, at("transform"));
  if (const Json* v = has("line")) call.line = Line(*v, at("line"));
  if (const Json* v = has("options")) call.fillOptions = FillMode(*v, at("options"));
  if (const Json* v = has("brush")) call.brush = Brush(*v, at("brush"));
  // Goes into the same member as "brush". No form lists both keys, so neither can overwrite the
  // other.
  if (const Json* v = has("strokeBrush")) call.brush = Brush(*v, at("strokeBrush"));
  if (const Json* v = has("fillBrush")) call.fillBrush = Brush(*v, at("fillBrush"));
  if (const Json* v = has("brushOrigin")) call.brushOrigin = PointL(*v, at("brushOrigin"));
  if (const Json* v = has("mix")) call.mix = Mix(*v, at("mix"));
  if (const Json* v = has("rop")) call.rop = Rop(*v, at("rop"));

  if (form.kind == Kind::LineTo) {
    call.from = PointL(Required(value, path, "from"), at("from"));
    call.to = PointL(Required(value, path, "to"), at("to"));
    // Default bounds are the box around both ends, whichever way the line runs, with right and
    // bottom exclusive. From (10, 20) to (5, 30) gives {5, 20, 11, 31}, and a horizontal line
    // still gets a box one pixel high.
    call.bounds = {std::min(call.from.x, call.to.x), std::min(call.from.y, call.to.y),
                   std::max(call.from.x, call.to.x) + 1, std::max(call.from.y, call.to.y) + 1};
    if (const Json* v = has("bounds")) call.bounds = Rect(*v, at("bounds"));
  }

  if (IsBitmapCall(form.kind)) ReadBitmapKeys(value, path, call);
  if (form.kind == Kind::GradientFill) ReadGradient(value, path, call);
  if (form.kind == Kind::TextOut || form.kind == Kind::TextOutAsBitmap) {
    ReadText(value, path, call);
  }
  return call;
}

// The order matters: the source gives the default source rectangle, that gives the default target,
// and the transparent colour is translated into the source's pixel format. Which keys may appear
// was settled in Drawing, so a key is simply read when present.
void Reader::ReadBitmapKeys(const Json& value, const std::string& path, DrawCall& call) const {
  const auto has = [&](const char* key) { return Find(value, key); };
  const auto at = [&](const char* key) { return Member(path, key); };
  if (const Json* v = has("source")) {
    call.source = Image(*v, at("source"));
  } else if (call.kind != Kind::BitBlt) {
    Fail(at("source"), "is required");
  }
  if (const Json* v = has("mask")) {
    call.mask = Image(*v, at("mask"));
    if (call.mask->format != BMF_1BPP) Fail(at("mask"), "must be a 1bpp image");
  }
  if (const Json* v = has("translate")) call.translate = Translate(*v, at("translate"));
  if (const Json* v = has("sourcePoint")) call.sourcePoint = PointL(*v, at("sourcePoint"));
  if (const Json* v = has("maskPoint")) call.maskPoint = PointL(*v, at("maskPoint"));
  // The whole image by default. It has to come before the target, whose default size is taken from
  // this rectangle. Calls that have no sourceRect key, such as CopyBits, keep the full image here.
  if (call.source) call.sourceRect = {0, 0, call.source->width, call.source->height};
  if (const Json* v = has("sourceRect")) call.sourceRect = Rect(*v, at("sourceRect"));
  if (const Json* v = has("target")) {
    call.target = Rect(*v, at("target"));
  } else if (call.kind != Kind::PlgBlt) {
    if (!call.source) Fail(at("target"), "is required without a source");
    // The default target sits at the origin with the size of the source rectangle, so nothing is
    // scaled: {10, 20, 110, 70} gives {0, 0, 100, 50}.
    call.target = {0, 0, call.sourceRect.right - call.sourceRect.left,
                   call.sourceRect.bottom - call.sourceRect.top};
  }
  if (const Json* v = has("mode")) {
    const std::string p = at("mode");
    if (v->is_string()) {
      const std::string mode = v->get<std::string>();
      bool found = false;
      for (const auto& m : kStretchModes) {
        if (m.name == mode) call.stretchMode = m.value, found = true;
      }
      if (!found) {
        Fail(p, "\"" + mode +
                    "\" is not a stretch mode (\"blackOnWhite\", \"whiteOnBlack\", "
                    "\"colorOnColor\", \"halftone\")");
      }
    } else {
      call.stretchMode = static_cast<ULONG>(Integer(*v, p, 1, 4));
    }
  }
  if (call.kind == Kind::PlgBlt) {
    const std::string p = at("points");
    const Json& points = Required(value, path, "points");
    if (!points.is_array() || points.size() != 3) Fail(p, "must be three points");
    // Fixed-point coordinates, so corners may fall between pixels. Three are enough, because the
    // fourth corner of a parallelogram follows from them.
    for (size_t i = 0; i < 3; ++i) call.points[i] = PointFix(points[i], Index(p, i));
  }
  if (const Json* v = has("transparentColour")) {
    const std::string p = at("transparentColour");
    if (v->is_string()) {
      // Dereferencing the source is sound here: only TransparentBlt lists this key, and it has
      // already failed if the source was missing. A colour string is converted to a pixel value,
      // whereas a number is taken as one already.
      const auto pixel = PixelOf(*call.source, Colour(*v, p));
      if (!pixel) Fail(p, "is not a colour of the source's palette");
      call.transparentColour = *pixel;
    } else {
      call.transparentColour = Dword(*v, p);  // a pixel value as the source holds it
    }
  } else if (call.kind == Kind::TransparentBlt) {
    // White is the default: 0x7FFF at 16 bpp and 0xFFFFFF at 24 or 32 bpp. If a palette has no
    // white, the fallback is a number that no index of an 8-bit or smaller pixel can equal.
    call.transparentColour = PixelOf(*call.source, 0xFFFFFF).value_or(0xFFFFFFFF);
  }
  if (const Json* v = has("constantAlpha")) {
    call.blend.SourceConstantAlpha = static_cast<BYTE>(Integer(*v, at("constantAlpha"), 0, 255));
  }
  // False has the same effect as leaving the key out: AlphaFormat keeps its initial value.
  if (const Json* v = has("perPixelAlpha"); v && Bool(*v, at("perPixelAlpha"))) {
    call.blend.AlphaFormat = AC_SRC_ALPHA;
  }
}

// Vertices are read before the mesh, because each mesh index is checked against their number. The
// gradient mode comes after the mesh, as both its default and its check depend on which kind of
// mesh was given.
void Reader::ReadGradient(const Json& value, const std::string& path, DrawCall& call) const {
  const std::string vp = Member(path, "vertices");
  const Json& vertices = Required(value, path, "vertices");
  ExpectArray(vertices, vp);
  for (size_t i = 0; i < vertices.size(); ++i) {
    const std::string p = Index(vp, i);
    CheckKeys(vertices[i], p, {"point", "colour"});
    const POINTL point = PointL(Required(vertices[i], p, "point"), Member(p, "point"));
    const ULONG colour = Colour(Required(vertices[i], p, "colour"), Member(p, "colour"));
    // 16-bit channels: the byte in the high half, as GDI widens them.
    const auto channel = [](ULONG byte) { return static_cast<COLOR16>((byte & 0xFF) << 8); };
    // Red is the lowest byte of the colour, hence the shifts by 0, 8 and 16. A byte of 0x80
    // becomes 0x8000, and the alpha channel is left at 0.
    call.vertices.push_back(
        {point.x, point.y, channel(colour), channel(colour >> 8), channel(colour >> 16), 0});
  }
  const Json* rectangles = Find(value, "rectangles");
  const Json* triangles = Find(value, "triangles");
  // The two tests are equal when both keys are present and also when neither is, so this one
  // comparison refuses both cases.
  if ((rectangles != nullptr) == (triangles != nullptr)) {
    Fail(path, "must give one of rectangles and triangles");
  }
  // A rectangle is given by two corner vertices, a triangle by three.
  const size_t corners = rectangles ? 2 : 3;
  const std::string mp = Member(path, rectangles ? "rectangles" : "triangles");
  const Json& mesh = rectangles ? *rectangles : *triangles;
  ExpectArray(mesh, mp);
  for (size_t i = 0; i < mesh.size(); ++i) {
    const std::string p = Index(mp, i);
    if (!mesh[i].is_array() || mesh[i].size() != corners) {
      Fail(p, "must hold " + std::to_string(corners) + " vertex indices");
    }
    for (size_t k = 0; k < corners; ++k) {
      const auto index = Integer(mesh[i][k], Index(p, k), 0, kDwordMax);
      // Indices count from 0, so with 4 vertices the highest accepted is 3. With no vertices at
      // all, only an empty mesh gets through.
      if (static_cast<size_t>(index) >= call.vertices.size()) {
        Fail(Index(p, k),
             "is vertex " + std::to_string(index) + " of " + std::to_string(call.vertices.size()));
      }
      // The mesh is one flat list: two triangles give six entries. The size check above keeps its
      // length a multiple of corners, so the number of shapes can be recovered by division.
      call.mesh.push_back(static_cast<ULONG>(index));
    }
  }
  call.gradientMode = rectangles ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_TRIANGLE;
  if (const Json* v = Find(value, "mode")) {
    const std::string p = Member(path, "mode");
    const std::string mode = String(*v, p);
    bool found = false;
    for (const auto& m : kGradientModes) {
      if (m.name == mode) call.gradientMode = m.value, found = true;
    }
    if (!found)
      Fail(p, "\"" + mode + "\" is not a gradient mode (\"rectH\", \"rectV\", \"triangle\")");
    // Triangle mode must go with triangles and the two rectangle modes with rectangles; the
    // comparison catches a mismatch in either direction.
    if ((call.gradientMode == GRADIENT_FILL_TRIANGLE) != (triangles != nullptr)) {
      Fail(p, "\"" + mode + "\" does not fit " + (triangles ? "triangles" : "rectangles"));
    }
  }
  if (!call.vertices.empty()) {
    RECTL box{call.vertices[0].x, call.vertices[0].y, call.vertices[0].x, call.vertices[0].y};
    for (const auto& v : call.vertices) {
      box = {std::min(box.left, v.x), std::min(box.top, v.y), std::max(box.right, v.x),
             std::max(box.bottom, v.y)};
    }
    // Right and bottom are exclusive, so vertices at (0, 0) and (99, 49) give {0, 0, 100, 50}. The
    // box takes in every vertex, even one that no mesh entry uses; without vertices the extents
    // are left as they were.
    call.extents = {box.left, box.top, box.right + 1, box.bottom + 1};
  }
}

void Reader::ReadText(const Json& value, const std::string& path, DrawCall& call) const {
  const auto has = [&](const char* key) { return Find(value, key); };
  const auto at = [&](const char* key) { return Member(path, key); };
  // Glyph indices of the font (ETO_GLYPH_INDEX), with the characters they stand for as the
  // text where it is given; or the text, whose characters the font maps to glyphs.
  if (const Json* glyphs = has("glyphs")) {
    const std::string g = at("glyphs");
    ExpectArray(*glyphs, g);
    for (size_t i = 0; i < glyphs->size(); ++i) {
      call.text.push_back(static_cast<char16_t>(Integer((*glyphs)[i], Index(g, i), 0, 65535)));
    }
    call.glyphIndices = true;
    if (const Json* text = has("text")) {
      call.characters = Utf16ToCodePoints(Utf8ToUtf16(String(*text, at("text"))));
      if (call.characters.size() != call.text.size()) {
        Fail(at("text"), "holds " + std::to_string(call.characters.size()) + " characters for " +
                             std::to_string(call.text.size()) + " glyphs");
      }
    }
  } else {
    call.text = Utf8ToUtf16(String(Required(value, path, "text"), at("text")));
  }
  const size_t units = call.glyphIndices ? call.text.size() : CodePoints(call.text);
  if (const Json* f = has("font")) {
    const std::string fp = at("font");
    CheckKeys(*f, fp, {"face", "height", "weight", "italic", "escapement"});
    if (const Json* v = Find(*f, "face")) call.font.face = String(*v, Member(fp, "face"));
    if (const Json* v = Find(*f, "height")) {
      call.font.height = static_cast<LONG>(Integer(*v, Member(fp, "height"), 1, 32767));
    }
    if (const Json* v = Find(*f, "weight")) {
      call.font.weight = static_cast<LONG>(Integer(*v, Member(fp, "weight"), 0, 1000));
    }
    if (const Json* v = Find(*f, "italic")) call.font.italic = Bool(*v, Member(fp, "italic"));
    if (const Json* v = Find(*f, "escapement")) {
      call.font.escapement = static_cast<LONG>(Integer(*v, Member(fp, "escapement"), -3600, 3600));
    }
  }
  const Json* origin = has("origin");
  const Json* positions = has("positions");
  if ((origin != nullptr) == (positions != nullptr)) {
    Fail(path, "must give one of origin and positions");
  }
  if (origin) call.origin = PointL(*origin, at("origin"));
  if (positions) {
    const std::string p = at("positions");
    ExpectArray(*positions, p);
    for (size_t i = 0; i < positions->size(); ++i) {
      call.positions.push_back(PointL((*positions)[i], Index(p, i)));
    }
    if (call.positions.size() != units) {
      Fail(p, "holds " + std::to_string(call.positions.size()) + " points for " +
                  std::to_string(units) + (call.glyphIndices ? " glyphs" : " characters"));
    }
  }
  if (const Json* v = has("extraRects")) call.extraRects = Rects(*v, at("extraRects"), false);
  if (const Json* v = has("opaqueRect")) call.opaqueRect = Rect(*v, at("opaqueRect"));
  call.foreground.kind = BrushSpec::Kind::Solid;
  call.foreground.colour = 0;
  if (const Json* v = has("foreground")) call.foreground = Brush(*v, at("foreground"));
  if (call.opaqueRect) {
    call.opaqueBrush.kind = BrushSpec::Kind::Solid;
    call.opaqueBrush.colour = 0xFFFFFF;
  }
  if (const Json* v = has("opaqueBrush")) call.opaqueBrush = Brush(*v, at("opaqueBrush"));
}

}  // namespace vq::host::jobfile
