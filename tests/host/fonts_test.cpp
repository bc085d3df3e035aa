// Text the host prints as downloaded TrueType fonts, as the reference interpreter prints it:
// where the host's own drawing of the glyphs puts them, in the plug-in's colour on a vector
// page; each font downloaded once per job, its characters as first used, fonts over the
// printer's font memory deleted and sent again, all deleted at the end; and what a font
// cannot carry drawn as before, with its trace line.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "common/PclInterpreter.h"
#include "dump/StreamDump.h"
#include "fonts/BitmapFont.h"
#include "gdi/textobjects.h"
#include "jobfile.h"
#include "player.h"

namespace vq::host {
namespace {

using vq::testing::Box;
using vq::testing::Interpret;
using vq::testing::Rgb;
using vq::testing::Sheet;

constexpr int kMargin = 100;  // the default description's margins, device pixels

struct Played {
  std::string stream;
  std::string trace;
};

Played Play(const std::string& text) {
  const JobOutput output = PlayJob(ParseJobText(text, "job.json", "."), VQ_PLUGIN_MODULE);
  const auto& bytes = output.stream.bytes();
  return {std::string(bytes.begin(), bytes.end()), output.trace.Text()};
}

size_t Occurrences(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

std::string TextCall(const std::string& text, const std::string& face, int height, int x, int y,
                     const std::string& extra = "") {
  return R"({"call": "TextOut", "text": ")" + text + R"(", "font": {"face": ")" + face +
         R"(", "height": )" + std::to_string(height) + extra + R"(}, "origin": [)" +
         std::to_string(x) + ", " + std::to_string(y) + "]}";
}

std::string Job(const std::string& devmode, const std::vector<std::string>& pages,
                const std::string& description = "") {
  std::string job = R"({"format": 1, )";
  if (!description.empty()) job += R"("description": {)" + description + "}, ";
  job += R"("devmode": {"public": {)" + devmode + R"(}}, "pages": [)";
  for (size_t i = 0; i < pages.size(); ++i) {
    job += (i > 0 ? ", " : "") + std::string(R"({"calls": [)") + pages[i] + "]}";
  }
  return job + "]}";
}

// A line up the page, one upside down, one down the page and one upright.
std::string QuarterTurns(const std::string& face) {
  return TextCall("up the page", face, 80, 300, 2500, R"(, "escapement": 900)") + ", " +
         TextCall("upside down", face, 80, 2500, 2800, R"(, "escapement": 1800)") + ", " +
         TextCall("down the page", face, 80, 3500, 500, R"(, "escapement": 2700)") + ", " +
         TextCall("upright", face, 80, 1000, 3500);
}

constexpr char kFontHeader[] = "\x1b)s";
constexpr char kMonochrome[] = R"("dmColor": 1)";

struct LikenessCase {
  const char* name;
  std::string devmode;
  std::string calls;
};

void PrintTo(const LikenessCase& c, std::ostream* os) { *os << c.name; }

class DownloadedText : public ::testing::TestWithParam<LikenessCase> {};

// The same text printed as a downloaded font and drawn as graphics (dmTTOption 1) covers the
// same place on paper to a pixel, and nearly the same pixels.
TEST_P(DownloadedText, PrintsWhereTheDrawnGlyphsLie) {
  VQ_REQUIRE_INTERPRETER();
  const LikenessCase& c = GetParam();
  const Played font = Play(Job(c.devmode, {c.calls}));
  const Played drawn = Play(Job(c.devmode + R"(, "dmTTOption": 1)", {c.calls}));
  EXPECT_NE(font.stream.find(kFontHeader), std::string::npos);
  EXPECT_EQ(font.stream.find("\x1b*r1A"), std::string::npos) << "raster beside the font";
  EXPECT_EQ(drawn.stream.find(kFontHeader), std::string::npos);
  EXPECT_EQ(font.trace.find("host text drawn as graphics"), std::string::npos) << font.trace;

  const auto printed = Interpret(font.stream, 600);
  const auto reference = Interpret(drawn.stream, 600);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  ASSERT_EQ(reference.sheets.size(), 1u) << reference.messages;
  EXPECT_EQ(printed.messages, "");
  const Sheet& sheet = printed.sheets[0];
  const Sheet& want = reference.sheets[0];
  // The host's glyph pictures are hinted: their edges lie up to a pixel off the outline's,
  // on top of the pixel the glyphs may lie off.
  const Box found = sheet.InkBounds(), expected = want.InkBounds();
  ASSERT_FALSE(expected.Empty());
  EXPECT_NEAR(found.left, expected.left, 2) << found << " for " << expected;
  EXPECT_NEAR(found.top, expected.top, 2) << found << " for " << expected;
  EXPECT_NEAR(found.right, expected.right, 2) << found << " for " << expected;
  EXPECT_NEAR(found.bottom, expected.bottom, 2) << found << " for " << expected;
  // Ink of either with no ink of the other a pixel round it: hinting moves an accent by a
  // pixel or two, nothing more.
  const auto lonely = [](const Sheet& a, const Sheet& b, const Box& box) {
    long count = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) {
        if (!a.At(x, y).Inked()) continue;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy) {
          for (int dx = -1; dx <= 1 && !near; ++dx) near = b.At(x + dx, y + dy).Inked();
        }
        count += !near;
      }
    }
    return count;
  };
  const Box box{expected.left - 4, expected.top - 4, expected.right + 4, expected.bottom + 4};
  const long stray = lonely(sheet, want, box) + lonely(want, sheet, box);
  EXPECT_LE(stray, want.Inked() / 20) << stray << " of " << want.Inked();
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, DownloadedText,
    ::testing::Values(
        LikenessCase{"SansOnAMonochromePage", kMonochrome,
                     TextCall("Hello, printer: AVA fi", "DejaVu Sans", 100, 200, 300)},
        // Accented letters are composite glyphs: their parts go with them.
        LikenessCase{
            "AccentsAreCompositeGlyphs", kMonochrome,
            TextCall("W\u00f6rld \u00e9t\u00e9 \u00c5ngstr\u00f6m", "DejaVu Sans", 80, 150, 400)},
        LikenessCase{"SerifSmallOnAColourVectorPage", R"("dmColor": 2)",
                     TextCall("A line of small serif text, set at ten points.", "Liberation Serif",
                              83, 100, 200)},
        LikenessCase{"TwoSizesOfOneFont", kMonochrome,
                     TextCall("Large", "DejaVu Sans", 150, 100, 300) + ", " +
                         TextCall("and small", "DejaVu Sans", 40, 100, 500)},
        // Quarter turns print in the printer's print direction, which the text after them
        // finds upright again.
        LikenessCase{"QuarterTurnsThenUpright", kMonochrome, QuarterTurns("DejaVu Sans")},
        // A bitmap font (this face is no TrueType file) turned by each quarter.
        LikenessCase{"BitmapFontAtQuarterTurns", kMonochrome, QuarterTurns("Nimbus Sans")}),
    [](const auto& info) { return std::string(info.param.name); });

// On a vector page the characters print in the colour the plug-in chose for them.
TEST(DownloadedText, PrintsInThePluginsColourOnAVectorPage) {
  VQ_REQUIRE_INTERPRETER();
  const std::string call =
      R"({"call": "TextOut", "text": "Blue text", "font": {"face": "DejaVu Sans", "height": 120},
          "origin": [200, 400], "foreground": "#0000ff"})";
  const Played played = Play(Job("", {call}));
  EXPECT_NE(played.stream.find(kFontHeader), std::string::npos);
  const auto printed = Interpret(played.stream, 600);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  const Sheet& sheet = printed.sheets[0];
  const long inked = sheet.Inked();
  const long blue =
      sheet.Count(sheet.All(), [](const Rgb& p) { return p.b > 160 && p.r < 100 && p.g < 100; });
  EXPECT_GT(inked, 1000);
  EXPECT_GE(blue, inked * 8 / 10) << blue << " blue of " << inked;
  const Box bounds = sheet.InkBounds();
  EXPECT_NEAR(bounds.left, 200 + kMargin, 12);
  EXPECT_LT(bounds.bottom, 400 + kMargin + 30);
  EXPECT_GT(bounds.bottom, 400 + kMargin - 5);
}

// A font used on pages 1 and 3 goes once; a character used twice goes once; and every font
// the job downloaded is deleted at its end.
TEST(DownloadedText, EachFontOnceAJobEachCharacterOnceAFont) {
  VQ_REQUIRE_INTERPRETER();
  const Played played = Play(Job(kMonochrome, {TextCall("abcabc", "DejaVu Sans", 60, 100, 200),
                                               TextCall("serif", "Liberation Serif", 60, 100, 200),
                                               TextCall("cab", "DejaVu Sans", 60, 100, 200)}));
  EXPECT_EQ(Occurrences(played.stream, kFontHeader), 2u);
  EXPECT_EQ(Occurrences(played.stream, "\x1b*c97E"), 1u);  // 'a' of the sans font
  EXPECT_EQ(Occurrences(played.stream, "\x1b*c1000D\x1b*c2F"), 1u);
  EXPECT_EQ(Occurrences(played.stream, "\x1b*c1001D\x1b*c2F"), 1u);
  // The deletions come after the last page.
  EXPECT_GT(played.stream.find("\x1b*c1000D\x1b*c2F"), played.stream.rfind('\f'));
  const auto printed = Interpret(played.stream, 100);
  ASSERT_EQ(printed.sheets.size(), 3u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  for (const Sheet& sheet : printed.sheets) EXPECT_GT(sheet.Inked(), 20);
}

// Off a vector page the host's raster leaves its own foreground chosen; text after it, on that
// page or the next, still prints as a font, in black, and the raster as before.
TEST(DownloadedText, PrintsInBlackAfterTheHostsRaster) {
  VQ_REQUIRE_INTERPRETER();
  for (const char* devmode : {kMonochrome, R"("dmColor": 2)"}) {
    SCOPED_TRACE(devmode);
    const std::string fill =
        R"({"call": "FillPath", "path": "M100 100 H300 V140 H100 Z", "brush": "#000000"})";
    const std::string description =
        std::string(devmode) == kMonochrome ? "" : R"("features": {"GraphicsMode": "RASTERMODE"})";
    const Played played =
        Play(Job(devmode,
                 {fill + ", " + TextCall("after", "DejaVu Sans", 60, 100, 300) + ", " + fill,
                  TextCall("next", "DejaVu Sans", 60, 100, 300)},
                 description));
    EXPECT_EQ(played.trace.find("host text drawn as graphics"), std::string::npos) << played.trace;
    EXPECT_EQ(Occurrences(played.stream, kFontHeader), 1u);
    const auto printed = Interpret(played.stream, 300);
    ASSERT_EQ(printed.sheets.size(), 2u) << printed.messages;
    EXPECT_EQ(printed.messages, "");
    for (const Sheet& sheet : printed.sheets) {
      const long black =
          sheet.Count(sheet.All(), [](const Rgb& p) { return p.r < 64 && p.g < 64 && p.b < 64; });
      EXPECT_GT(black, 200);
      EXPECT_EQ(black, sheet.Count(sheet.All(), [](const Rgb& p) { return p.Inked(); }));
    }
  }
}

// Off a vector page the characters wait for the host's raster: what the host draws after a
// string composes with what it drew before, so a white fill over a black one leaves white paper
// (a block of its own, sent after the characters, could only add black); a drawing that reaches
// the characters sends them first, so that it lies over them.
TEST(DownloadedText, DrawingAfterTextComposesWithTheRasterBeforeIt) {
  VQ_REQUIRE_INTERPRETER();
  const std::string black =
      R"({"call": "FillPath", "path": "M100 100 H700 V500 H100 Z", "brush": "#000000"})";
  const std::string white =
      R"({"call": "FillPath", "path": "M300 200 H500 V400 H300 Z", "brush": "#ffffff"})";
  const std::string text = TextCall("apart", "DejaVu Sans", 60, 100, 1200);
  for (const char* devmode : {kMonochrome, R"("dmColor": 2)"}) {
    SCOPED_TRACE(devmode);
    const std::string description =
        std::string(devmode) == kMonochrome ? "" : R"("features": {"GraphicsMode": "RASTERMODE"})";
    const Played played = Play(Job(devmode, {black + ", " + text + ", " + white}, description));
    EXPECT_EQ(played.trace.find("host text drawn as graphics"), std::string::npos) << played.trace;
    EXPECT_EQ(Occurrences(played.stream, kFontHeader), 1u);
    const auto printed = Interpret(played.stream, 300);
    ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
    EXPECT_EQ(printed.messages, "");
    const Sheet& sheet = printed.sheets[0];
    // Sheet pixels at 300 dpi: half the device's, from the paper's edge.
    const auto onSheet = [](int left, int top, int right, int bottom) {
      return Box{(left + kMargin) / 2, (top + kMargin) / 2, (right + kMargin) / 2,
                 (bottom + kMargin) / 2};
    };
    const Box hole = onSheet(304, 204, 496, 396);
    EXPECT_EQ(sheet.Inked(hole), 0) << "the white fill does not cover the black one";
    const Box frame = onSheet(104, 104, 296, 496);
    EXPECT_EQ(sheet.Inked(frame), static_cast<long>(frame.Width()) * frame.Height());
    EXPECT_GT(sheet.Inked(onSheet(100, 1100, 400, 1220)), 200) << "the characters are missing";
  }

  // A fill over the characters comes after them in the stream; one clear of them joins the
  // raster sent before them at the page's end.
  const std::string over =
      R"({"call": "FillPath", "path": "M100 1180 H200 V1260 H100 Z", "brush": "#000000"})";
  const std::string clear =
      R"({"call": "FillPath", "path": "M100 1500 H200 V1560 H100 Z", "brush": "#000000"})";
  for (const auto& [after, blocks] : {std::pair{over, 2u}, std::pair{clear, 1u}}) {
    const Played played = Play(Job(kMonochrome, {black + ", " + text + ", " + after}));
    EXPECT_EQ(Occurrences(played.stream, "\x1b*r1A"), blocks) << after;
    const size_t characters = played.stream.find("apart");
    ASSERT_NE(characters, std::string::npos);
    EXPECT_EQ(played.stream.find("\x1b*r1A", characters) != std::string::npos, blocks == 2u)
        << after;
  }

  // What the plug-in writes (an application's pass-through bytes) comes after the characters
  // and the raster before them, as it came after the string.
  const Played played = Play(Job(
      kMonochrome,
      {black + ", " + text +
       R"(, {"call": "Escape", "escape": 19, "input": "0b 00 7e 70 61 73 73 65 64 7e 0d 0a 00"})"}));
  const size_t raster = played.stream.find("\x1b*r1A");
  const size_t characters = played.stream.find("apart");
  const size_t passed = played.stream.find("~passed~");
  ASSERT_NE(passed, std::string::npos);
  EXPECT_LT(raster, characters);
  EXPECT_LT(characters, passed);
}

// A printer whose font memory holds one font at a time: the second font deletes the first,
// which goes again when a later page needs it, and every page prints its text.
TEST(DownloadedText, FontsOverTheMemoryAreDeletedAndSentAgain) {
  VQ_REQUIRE_INTERPRETER();
  const std::vector<std::string> pages = {TextCall("first", "DejaVu Sans", 60, 100, 200),
                                          TextCall("second", "Liberation Serif", 60, 100, 200),
                                          TextCall("third", "DejaVu Sans", 60, 100, 200)};
  const Played roomy = Play(Job(kMonochrome, pages));
  const Played tight = Play(Job(kMonochrome, pages, R"("fontMemory": 40000)"));
  EXPECT_EQ(Occurrences(roomy.stream, kFontHeader), 2u);
  EXPECT_EQ(Occurrences(tight.stream, kFontHeader), 3u);
  // Page 2's font deletes page 1's before it goes; page 3's deletes page 2's.
  const size_t firstDeleted = tight.stream.find("\x1b*c1000D\x1b*c2F");
  ASSERT_NE(firstDeleted, std::string::npos);
  EXPECT_LT(firstDeleted, tight.stream.find("\x1b*c1001D\x1b)s"));
  EXPECT_NE(tight.stream.find("\x1b*c1001D\x1b*c2F"), std::string::npos);
  EXPECT_EQ(tight.trace.find("host text drawn as graphics"), std::string::npos) << tight.trace;
  const auto want = Interpret(roomy.stream, 300);
  const auto printed = Interpret(tight.stream, 300);
  ASSERT_EQ(printed.sheets.size(), 3u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  for (size_t page = 0; page < 3; ++page) {
    EXPECT_GT(printed.sheets[page].Inked(), 50) << "page " << page + 1;
    EXPECT_EQ(printed.sheets[page].InkBounds(), want.sheets[page].InkBounds());
  }
}

// The listing of a job's stream shows the download and the text: the font's ID and format,
// each character as it is added, its selection and the string as text.
TEST(DownloadedText, TheDumpShowsTheFontAndTheTextReadably) {
  const std::string said = "Hi, hi! Grüße – 5 €";
  const Played played = Play(Job(kMonochrome, {TextCall(said, "DejaVu Sans", 60, 100, 200)}));
  const auto& bytes = played.stream;
  const std::string listing = dump::DumpText(
      dump::DumpStream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  for (const char* line :
       {"PCL   ESC*c1000D            font ID\n", "font header download, format 15 (TrueType)",
        "PCL   ESC*c72E              character code: 'H'\n",
        "character download, class 15 (TrueType)",
        "PCL   ESC(1000X             primary font by ID\n"}) {
    EXPECT_NE(listing.find(line), std::string::npos) << line << " in\n" << listing;
  }
  // The string's runs (placed anew where the font's advances drift) read as its text, the
  // codes from 0x80 as their Windows Latin 1 characters.
  std::string text;
  for (size_t at = listing.find("\nTEXT  \""); at != std::string::npos;
       at = listing.find("\nTEXT  \"", at + 1)) {
    const size_t start = at + 8;
    text += listing.substr(start, listing.find("\"\n", start) - start);
  }
  EXPECT_EQ(text, said);
  // Each character once: "h" and "i" are not sent again for the second word.
  EXPECT_EQ(Occurrences(listing, "character code: 'i'"), 1u);
}

// A line of bitmap characters prints the same from compressed (class 2) rows as from plain
// (class 1) ones, and the compressed rows are shorter. A bar's rows have runs longer than a
// byte holds and rows that repeat.
TEST(DownloadedText, CompressedBitmapCharactersPrintAsPlainOnes) {
  VQ_REQUIRE_INTERPRETER();
  const std::string line = "Compressed, Ww";
  const auto objects = vq::TextObjects::Make(line, {.face = "Nimbus Sans", .height = 300}, {});
  ASSERT_NE(objects, nullptr);
  std::vector<GLYPHPOS> glyphs;
  STROBJ_vEnumStart(objects->strobj());
  for (bool more = true; more;) {
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    more = STROBJ_bEnum(objects->strobj(), &count, &batch) != FALSE;
    if (count > 0) glyphs.insert(glyphs.end(), batch, batch + count);
  }
  ASSERT_EQ(glyphs.size(), line.size());
  std::map<char, std::pair<fonts::UprightBitmap, std::int32_t>> characters;
  for (size_t i = 0; i < line.size(); ++i) {
    HGLYPH handle = glyphs[i].hg;
    PVOID data = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(objects->fontobj(), FO_GLYPHBITS, 1, &handle, &data), 1u);
    const auto* glyph = static_cast<const GLYPHDATA*>(data);
    characters[line[i]] = {fonts::Upright(*glyph->gdf.pgb, 0), glyph->fxD / 4};
  }
  // 700 x 12: four rows of 300 white and 400 black pixels, four of 699 black and one white,
  // four of 256 black, 188 white and 256 black.
  fonts::UprightBitmap bar{{0, -12}, {700, 12}, std::vector<std::uint8_t>(88 * 12, 0)};
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 700; ++x) {
      const bool black = y < 4 ? x >= 300 : y < 8 ? x < 699 : (x < 256 || x >= 444);
      if (black) bar.rows[static_cast<size_t>(y) * 88 + x / 8] |= 0x80 >> (x % 8);
    }
  }
  characters['#'] = {bar, 2900};
  std::string streams[2];
  size_t rowBytes[2] = {0, 0};
  const fonts::BitmapClass classes[2] = {fonts::BitmapClass::Uncompressed,
                                         fonts::BitmapClass::Compressed};
  for (int k = 0; k < 2; ++k) {
    std::string& out = streams[k];
    out =
        "\x1b"
        "E\x1b&u600D\x1b*c1000D" +
        fonts::BitmapHeaderCommand("Nimbus Sans", 300, 600);
    for (const auto& [code, character] : characters) {
      const fonts::UprightBitmap& bitmap = character.first;
      rowBytes[k] += k == 0 ? bitmap.rows.size() : fonts::CompressedRows(bitmap).size();
      ASSERT_TRUE(fonts::BitmapCharacterCommand(bitmap, character.second, code, classes[k], &out));
    }
    out += "\x1b(1000X\x1b*p100x1000Y" + line +
           "\x1b*p100x2000Y##\f\x1b"
           "E";
  }
  EXPECT_LT(rowBytes[1], rowBytes[0] / 2);
  const auto plain = Interpret(streams[0], 300);
  const auto compressed = Interpret(streams[1], 300);
  ASSERT_EQ(plain.sheets.size(), 1u) << plain.messages;
  ASSERT_EQ(compressed.sheets.size(), 1u) << compressed.messages;
  EXPECT_EQ(compressed.messages, "");
  EXPECT_GT(plain.sheets[0].Inked(), 10000);
  EXPECT_EQ(compressed.sheets[0].InkBounds(), plain.sheets[0].InkBounds());
  EXPECT_TRUE(compressed.sheets[0].pixels == plain.sheets[0].pixels);
}

// The glyph indices of a text in a font, as a job's "glyphs" gives them.
std::string GlyphList(const std::string& text, const std::string& face, int height) {
  const auto objects = vq::TextObjects::Make(text, {.face = face, .height = height}, {});
  if (objects == nullptr) return "[]";
  std::string list;
  STROBJ_vEnumStart(objects->strobj());
  for (bool more = true; more;) {
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    more = STROBJ_bEnum(objects->strobj(), &count, &batch) != FALSE;
    for (ULONG i = 0; i < count; ++i) {
      list += (list.empty() ? "" : ", ") + std::to_string(batch[i].hg);
    }
  }
  return "[" + list + "]";
}

// What the listing prints as text: the quoted runs joined, and the code runs joined.
std::pair<std::string, std::string> ListedText(const std::string& stream) {
  const std::string listing = dump::DumpText(
      dump::DumpStream(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
  std::string text, codes;
  for (size_t at = listing.find("\nTEXT  "); at != std::string::npos;
       at = listing.find("\nTEXT  ", at + 1)) {
    const size_t start = at + 7, end = listing.find('\n', start);
    const std::string line = listing.substr(start, end - start);
    if (line.starts_with('"')) {
      text += line.substr(1, line.rfind('"') - 1);
    } else if (line.starts_with("codes ")) {
      codes += (codes.empty() ? "" : " ") + line.substr(6, line.find("  ") - 6);
    }
  }
  return {text, codes};
}

// Glyph-index text (a job's "glyphs"): with the characters the glyphs stand for, they print
// under those characters' codes and the listing reads as the text; without them, they go to
// a font whose codes stand for glyphs, which the listing shows as codes. Either prints as the
// same text does.
TEST(DownloadedText, GlyphIndexTextReadsAsItsCharactersOrAsCodes) {
  VQ_REQUIRE_INTERPRETER();
  const std::string glyphs = GlyphList("Hi, hi!", "DejaVu Sans", 60);
  const auto call = [&](const std::string& text) {
    return R"({"call": "TextOut", "glyphs": )" + glyphs + text +
           R"(, "font": {"face": "DejaVu Sans", "height": 60}, "origin": [100, 200]})";
  };
  const Played named = Play(Job(kMonochrome, {call(R"(, "text": "Hi, hi!")")}));
  const Played bare = Play(Job(kMonochrome, {call("")}));
  const Played text = Play(Job(kMonochrome, {TextCall("Hi, hi!", "DejaVu Sans", 60, 100, 200)}));
  EXPECT_EQ(ListedText(named.stream), std::make_pair(std::string("Hi, hi!"), std::string()));
  EXPECT_EQ(ListedText(bare.stream),
            std::make_pair(std::string(), std::string("32 33 34 35 36 33 37")));
  const std::string listing = dump::DumpText(dump::DumpStream(
      reinterpret_cast<const std::uint8_t*>(bare.stream.data()), bare.stream.size()));
  EXPECT_NE(listing.find("symbol set 1023X (codes of glyphs, not characters)"), std::string::npos);
  EXPECT_NE(listing.find("ESC*c32E              character code: 32\n"), std::string::npos)
      << listing;
  const auto want = Interpret(text.stream, 300);
  ASSERT_EQ(want.sheets.size(), 1u) << want.messages;
  EXPECT_GT(want.sheets[0].Inked(), 100);
  for (const Played* played : {&named, &bare}) {
    EXPECT_EQ(played->trace.find("host text drawn as graphics"), std::string::npos);
    const auto printed = Interpret(played->stream, 300);
    ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
    EXPECT_EQ(printed.messages, "");
    EXPECT_TRUE(printed.sheets[0].pixels == want.sheets[0].pixels);
  }
}

// A face the machine does not have prints in the one its font services match to it, with one
// warning per face that names both; a face it has, in any case of letters, gets none.
TEST(DownloadedText, AnUnknownFaceIsSubstitutedWithOneWarning) {
  const Played played =
      Play(Job(kMonochrome, {TextCall("one", "No Such Face", 60, 100, 200) + ", " +
                                 TextCall("two", "No Such Face", 80, 100, 400) + ", " +
                                 TextCall("three", "dejavu sans", 60, 100, 600),
                             TextCall("four", "No Such Face", 60, 100, 200)}));
  EXPECT_EQ(Occurrences(played.trace, "warning: "), 1u) << played.trace;
  EXPECT_NE(played.trace.find("warning: the font face \"No Such Face\" is not on this machine; "
                              "\"DejaVu Sans\" prints in its place\n"),
            std::string::npos)
      << played.trace;
  EXPECT_NE(played.stream.find(kFontHeader), std::string::npos);
}

// Substituting device fonts (dmTTOption 3), a face the description gives a device font for
// prints in it, each character where the string puts its glyph, at the string's size; a string
// the device font cannot carry, and a face without a device font, are downloaded with a note.
TEST(DownloadedText, ADeviceFontStandsInWhereTheDescriptionNamesOne) {
  VQ_REQUIRE_INTERPRETER();
  const std::string description =
      "\"fontSubstitutions\": {\"DejaVu Sans\": \"\\u001b(19U\\u001b(s1p#v0s0b16602T\"}";
  const std::string devmode = std::string(kMonochrome) + R"(, "dmTTOption": 3)";
  const std::string line = TextCall("Hello, device", "DejaVu Sans", 100, 200, 300);
  const Played device = Play(Job(devmode, {line}, description));
  const Played downloaded = Play(Job(kMonochrome, {line}));
  EXPECT_EQ(device.stream.find(kFontHeader), std::string::npos);
  EXPECT_NE(device.stream.find("\x1b(19U\x1b(s1p12.00v0s0b16602T"), std::string::npos);
  EXPECT_EQ(device.trace.find("host text"), std::string::npos) << device.trace;
  const auto printed = Interpret(device.stream, 600);
  const auto want = Interpret(downloaded.stream, 600);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  ASSERT_EQ(want.sheets.size(), 1u) << want.messages;
  EXPECT_EQ(printed.messages, "");
  // Another design at the same size and places: the same left edge and baseline, about the
  // same height and length.
  const Box found = printed.sheets[0].InkBounds(), expected = want.sheets[0].InkBounds();
  EXPECT_NEAR(found.left, expected.left, 4) << found << " for " << expected;
  EXPECT_NEAR(found.top, expected.top, 10) << found << " for " << expected;
  EXPECT_NEAR(found.bottom, expected.bottom, 6) << found << " for " << expected;
  EXPECT_NEAR(found.right, expected.right, 30) << found << " for " << expected;

  // A command that chooses no symbol set gets Windows Latin 1, which the codes are: the
  // same characters print.
  const std::string accents = TextCall("Grüße €", "DejaVu Sans", 100, 200, 300);
  const Played chosen = Play(Job(devmode, {accents}, description));
  const Played unchosen = Play(Job(
      devmode, {accents}, "\"fontSubstitutions\": {\"DejaVu Sans\": \"\\u001b(s1p#v0s0b16602T\"}"));
  EXPECT_NE(unchosen.stream.find("\x1b(19U\x1b(s1p12.00v0s0b16602T"), std::string::npos);
  const auto chosenSheets = Interpret(chosen.stream, 300);
  const auto unchosenSheets = Interpret(unchosen.stream, 300);
  ASSERT_EQ(chosenSheets.sheets.size(), 1u) << chosenSheets.messages;
  ASSERT_EQ(unchosenSheets.sheets.size(), 1u) << unchosenSheets.messages;
  EXPECT_GT(chosenSheets.sheets[0].Inked(), 500);
  EXPECT_EQ(chosenSheets.sheets[0].pixels, unchosenSheets.sheets[0].pixels);

  const Played others = Play(Job(devmode,
                                 {TextCall("Omega \u03a9", "DejaVu Sans", 100, 200, 300) + ", " +
                                  TextCall("serif", "Liberation Serif", 100, 200, 600)},
                                 description));
  // The Omega has no Windows Latin 1 code: it goes in a font of glyph codes of its own.
  EXPECT_EQ(Occurrences(others.stream, kFontHeader), 3u);
  EXPECT_NE(others.trace.find("host text: the device font for \"DejaVu Sans\" cannot print the "
                              "string (a glyph stands for no character of the device font); "
                              "downloaded"),
            std::string::npos)
      << others.trace;
  EXPECT_NE(others.trace.find("host text: no device font substitutes for TrueType fonts"),
            std::string::npos)
      << others.trace;
}

struct FallbackCase {
  const char* name;
  std::string devmode;
  std::string description;
  std::string calls;
  const char* trace;  // the trace line's reason; empty: no line
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class TextAsGraphics : public ::testing::TestWithParam<FallbackCase> {};

// What a downloaded font cannot print is drawn as the host drew it before, and still prints.
TEST_P(TextAsGraphics, DrawsWhatAFontCannotCarry) {
  VQ_REQUIRE_INTERPRETER();
  const FallbackCase& c = GetParam();
  const Played played = Play(Job(c.devmode, {c.calls}, c.description));
  EXPECT_EQ(played.stream.find(kFontHeader), std::string::npos);
  EXPECT_NE(played.stream.find("\x1b*r1A"), std::string::npos);
  if (*c.trace != '\0') {
    EXPECT_NE(played.trace.find(std::string("host text drawn as graphics: ") + c.trace),
              std::string::npos)
        << played.trace;
  } else {
    EXPECT_EQ(played.trace.find("host text drawn as graphics"), std::string::npos);
  }
  const auto printed = Interpret(played.stream, 100);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  EXPECT_GT(printed.sheets[0].Inked(), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextAsGraphics,
    ::testing::Values(
        FallbackCase{"TrueTypeAsGraphics", R"("dmColor": 1, "dmTTOption": 1)", "",
                     TextCall("as graphics", "DejaVu Sans", 60, 100, 300), ""},
        FallbackCase{"ARotatedLine", kMonochrome, "",
                     TextCall("turned", "DejaVu Sans", 60, 300, 600, R"(, "escapement": 450)"),
                     "the text is turned"},
        FallbackCase{"ABandedPage", kMonochrome, R"("bands": 4)",
                     TextCall("banded", "DejaVu Sans", 60, 300, 600),
                     "the page is printed in bands"},
        FallbackCase{"GreyTextOffAVectorPage", kMonochrome, "",
                     R"({"call": "TextOut", "text": "grey", "font": {"face": "DejaVu Sans",
                         "height": 80}, "origin": [300, 600], "foreground": "#404040"})",
                     "the text's colour is not black"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::host
