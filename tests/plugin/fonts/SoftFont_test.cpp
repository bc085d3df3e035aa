/*
 * Runs the soft font downloads against the fixture's device and checks the exact bytes that reach
 * its spool. A test builds or reads a font, wraps it in an ExactImage, calls one of the Download
 * functions and then takes the output from Spool(), either to compare it whole or to split it with
 * ParseDownload into commands. The spool is shared by the calls within a test, so it is cleared
 * before each new measurement. Input that can't be sent must give false and leave the spool empty,
 * except in text, where the other characters still go out.
 */
#include "fonts/SoftFont.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "environment.h"
#include "plugin/PluginFixture.h"
#include "plugin/fonts/FontBuilder.h"
#include "spool.h"

namespace vq::test {
namespace {

using namespace std::string_literals;

// One download command as the printer reads it: "\x1b*c#D", "\x1b*c#E", "\x1b)s#W" or
// "\x1b(s#W" with the bytes its count takes.
struct Command {
  std::string name;  // "*cD", "*cE", ")sW", "(sW"
  long value;
  // Empty for the two *c commands, whose value is an id or a character code and not a byte count.
  std::string data;
};

// Reads the stream as the printer would; a byte that starts no command fails the test.
std::vector<Command> ParseDownload(const std::string& stream) {
  // A failure recorded here doesn't end the test: the loop stops and the commands read so far are
  // returned, so callers still check the number of commands before they index into them.
  std::vector<Command> commands;
  std::size_t at = 0;
  while (at < stream.size()) {
    // Four bytes are the least that hold the escape, the two group characters and a final letter,
    // which keeps at + 3 inside the stream.
    if (stream.size() - at < 4 || stream[at] != '\x1b') {
      ADD_FAILURE() << "stray byte at " << at;
      break;
    }
    const std::string group = stream.substr(at + 1, 2);
    std::size_t end = at + 3;
    while (end < stream.size() && std::isdigit(static_cast<unsigned char>(stream[end]))) ++end;
    if (end >= stream.size()) {
      ADD_FAILURE() << "cut command at " << at;
      break;
    }
    // The name joins the two group characters and the final letter and leaves the number out:
    // "\x1b*c65E" gives "*cE" with value 65, and "\x1b(s14W" gives "(sW" with the next 14 bytes as
    // data.
    Command c{group + stream[end], std::stol(stream.substr(at + 3, end - at - 3)), {}};
    at = end + 1;
    if (c.name == ")sW" || c.name == "(sW") {
      // The count is checked against what is left before the data is cut out, because substr would
      // quietly return a shorter string and hide a count that is too large.
      if (static_cast<std::size_t>(c.value) > stream.size() - at) {
        ADD_FAILURE() << c.name << " counts " << c.value << " bytes, " << stream.size() - at
                      << " follow";
        break;
      }
      c.data = stream.substr(at, c.value);
      at += c.value;
    }
    commands.push_back(c);
  }
  return commands;
}

unsigned ByteSum(const std::string& bytes, std::size_t from = 0) {
  unsigned sum = 0;
  for (std::size_t i = from; i < bytes.size(); ++i) sum += static_cast<unsigned char>(bytes[i]);
  return sum;
}

// The range must lie inside the bytes; nothing here checks from + count against their size.
std::string Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return std::string(bytes.begin() + from, bytes.begin() + from + count);
}

// Caps the glyph count at 255 and sets the id base that the expected "*c16385D" commands rely on.
// The glyph map isn't built here: a test that sends text calls BuildGlyphMap or fills in glyphs
// itself.
SoftFontState StateFor(FontImage image, std::int16_t weight = 400) {
  SoftFontState state{};
  state.glyphCount = std::min<std::uint32_t>(CountGlyphs(image), 255);
  state.weight = weight;
  state.fontIdBase = 16385;
  return state;
}

class SoftFontTest : public PluginTest {
 protected:
  // The base class goes first, since device_ is used right after it. Clearing the spool last means
  // Spool() holds just what the test body sends, whatever enabling the device wrote.
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    device_->spool().Clear();
  }
};

TEST_F(SoftFontTest, TrueTypeHeaderByteForByte) {
  const Bytes font = FontBuilder()
                         .Add("head", Head(2048, 0))
                         .Add("hhea", Hhea(2000, -100, -50))
                         .Add("maxp", Maxp(3))
                         .Add("OS/2", Os2(1000, 5, 0x01))
                         .Build();
  const ExactImage image(font);
  ASSERT_TRUE(DownloadTrueTypeFont(devobj(), u"Watermark Face Long", image.image(),
                                   StateFor(image.image(), 700)));
  // The s suffix is needed: the literal holds zero bytes, and a plain C string would end at the
  // first one. The block is 72 bytes long. Its 0x0866 is 2150, which is the 2000, 100 and 50 given
  // to Hhea added up, and the face name is cut to 15 characters and a zero byte to fill 16.
  const std::string header =
      "\x00\x48\x0f\x02\x03\x00\x00\x00\x08\x66\x0a\xa3\x00\x01\x02\x75\x03\xe8\x00\x00\x02\x00"
      "\xe1\xe1\x03\x64\x00\x00\x00\x00\x00\x00\x08\x00\x03\xe8\x00\x00\x00\xff\x00\x00\x00\x00"
      "\x00\x00\x00\x00"
      "Watermark Face \x00"
      "\x08\x00\xfe\x67\x00\x66\x01\x00"s;
  // head, hhea and maxp follow one another in the font: their bytes travel as one run.
  const std::string globalData =
      "GT\x00\xb0\x00\x01\x00\x00\x00\x04\x00\x80\x00\x03\x00\x40"
      "gdir\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "head\x11\x11\x11\x11\x00\x00\x00\x4c\x00\x00\x00\x36"
      "hhea\x22\x22\x22\x22\x00\x00\x00\x84\x00\x00\x00\x24"
      "maxp\x33\x33\x33\x33\x00\x00\x00\xa8\x00\x00\x00\x06"s +
      Slice(font, 76, 100);
  // The count of 272 is 72 header bytes, 14 for the PA segment, 4 + 176 for GT and 6 at the end,
  // the last of which is the checksum.
  const std::string expected = "\x1b*c16385D\x1b)s272W" + header +
                               "PA\x00\x0a\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a"s + globalData +
                               "\xff\xff\x00\x00\x00"s;
  const std::string spool = Spool();
  // The extra byte is the checksum, which the expected string leaves out and the sum below
  // verifies.
  ASSERT_EQ(spool.size(), expected.size() + 1);
  EXPECT_EQ(spool.substr(0, expected.size()), expected);
  // The checksum makes the bytes from header offset 64 on add up to a multiple of 256.
  EXPECT_EQ(ByteSum(spool, std::string("\x1b*c16385D\x1b)s272W").size() + 64) % 256, 0u);
}

TEST_F(SoftFontTest, HeaderCountDescribesTheBytesThatFollowOrTheFontIsRefused) {
  struct Case {
    const char* name;
    std::uint32_t hmtx, prep;
    bool prepLast;
    const char* start;  // empty: refused
    std::uint32_t globalBytes;
  };
  // Each count is the GT bytes plus 96 (72 + 14 + 4 + 6). In the first case the tables take 56 +
  // 36 + 27000 + 8 + 4000 + 8000 + 900 = 40000 bytes and the directory 12 + 8 * 16 = 140, giving
  // 40140 and 40236. In the second the total is exactly 65535, which needs prep to be last in the
  // file: there its 1199 bytes have no padding after them. With 1200 the total is 65536, which no
  // longer fits 16 bits.
  const Case cases[] = {
      {"seven tables of 40,000 bytes", 27000, 900, false, "\x1b*c16385D\x1b)s40236W", 40140},
      {"the largest count", 52000, 1199, true, "\x1b*c16385D\x1b)s65535W", 65439},
      {"one byte more would wrap the count", 52000, 1200, true, "", 0},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    const Bytes font = TwelveTables(c.hmtx, c.prep, c.prepLast);
    const ExactImage image(font);
    const bool sent =
        DownloadTrueTypeFont(devobj(), u"Face", image.image(), StateFor(image.image()));
    const std::string spool = Spool();
    EXPECT_EQ(sent, *c.start != '\0') << c.name;
    if (!sent) {
      EXPECT_EQ(spool, "") << c.name;
      continue;
    }
    ASSERT_EQ(spool.rfind(c.start, 0), 0u) << c.name;
    const std::vector<Command> commands = ParseDownload(spool);
    ASSERT_EQ(commands.size(), 2u) << c.name;
    const std::string& data = commands[1].data;
    ASSERT_EQ(data.size(), static_cast<std::size_t>(commands[1].value)) << c.name;
    // The GT segment follows the 72 header bytes and the 14 of PA; its size is the big-endian pair
    // after the two letters.
    EXPECT_EQ(static_cast<unsigned char>(data[72 + 14 + 2]) * 256u +
                  static_cast<unsigned char>(data[72 + 14 + 3]),
              c.globalBytes)
        << c.name;
    EXPECT_EQ(ByteSum(data, 64) % 256, 0u) << c.name;
  }
}

// A font that holds together: a Unicode map with a glyphIdArray segment, three glyphs.
struct DamageFont {
  FontBuilder builder;
  Bytes font;
  // The order of the Add calls fixes the numbers used by the damage cases: 0 is cmap, 1 glyf, 4
  // loca and 5 maxp. The range offset of 4 counts from its own place past the two range offsets to
  // the first id, so 0x41 maps to glyph 1 and 0x42 to glyph 2. The short loca entries are halved,
  // so the three glyphs take 4 bytes each and fill the 12 bytes of glyf.
  DamageFont() {
    builder
        .Add("cmap", Cmap({{3, 1, Format4({{0x41, 0x42, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {1, 2})}}))
        .Add("glyf", Bytes(12, 0x33))
        .Add("head", Head(2048, 0))
        .Add("hhea", Hhea(2000, -100, -50))
        .Add("loca", Loca({0, 2, 4, 6}, false))
        .Add("maxp", Maxp(3))
        .Add("OS/2", Os2(1000, 5, 0));
    font = builder.Build();
  }
  std::size_t Record(std::size_t table) const { return 12 + 16 * table; }
  std::size_t Table(std::size_t table) const { return builder.TableOffset(table); }
};

TEST_F(SoftFontTest, DamagedFontsAreRefusedWithoutReadingOutsideThem) {
  struct Case {
    const char* name;
    std::function<void(const DamageFont&, Bytes&)> damage;
  };
  // Each case spoils one thing in an otherwise sound font, so a refusal can be put down to that
  // damage. Offsets into cmap start with 12, the 4-byte table header and one 8-byte record before
  // the subtable; 16 + 6 * 2 beyond that is the first segment's range offset.
  const Case cases[] = {
      {"directory cut short", [](const DamageFont&, Bytes& f) { f.resize(40); }},
      {"image shorter than its offset table", [](const DamageFont&, Bytes& f) { f.resize(6); }},
      {"last table cut short", [](const DamageFont&, Bytes& f) { f.resize(f.size() - 10); }},
      {"table offset past the end",
       [](const DamageFont& d, Bytes& f) { Set32(f, d.Record(1) + 8, f.size() + 16); }},
      {"table length wrapping past the end",
       [](const DamageFont& d, Bytes& f) {
         // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which looks like an end well inside the
         // file, so a bounds check that adds offset and length in 32 bits would accept it.
         Set32(f, d.Record(1) + 8, 0xFFFFFFF0u);
         Set32(f, d.Record(1) + 12, 0x20);
       }},
      {"cmap records past the table",
       [](const DamageFont& d, Bytes& f) { Set16(f, d.Table(0) + 2, 0xFFFF); }},
      {"cmap subtable past the table",
       [](const DamageFont& d, Bytes& f) { Set32(f, d.Table(0) + 8, 0x7FFFFFF0u); }},
      {"cmap segments past the table",
       [](const DamageFont& d, Bytes& f) { Set16(f, d.Table(0) + 12 + 6, 0xFFFE); }},
      {"glyphIdArray index past the table",
       [](const DamageFont& d, Bytes& f) { Set16(f, d.Table(0) + 12 + 16 + 6 * 2, 0x7FFE); }},
      {"loca offset past glyf",
       [](const DamageFont& d, Bytes& f) { Set16(f, d.Table(4) + 4, 0xFFFF); }},
      {"loca shorter than the glyph count",
       [](const DamageFont& d, Bytes& f) { Set16(f, d.Table(5) + 4, 4000); }},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    DamageFont sound;
    Bytes font = sound.font;
    c.damage(sound, font);
    const ExactImage image(font);
    SoftFontState state = StateFor(image.image());
    // Set by hand so that the checks don't depend on the count StateFor read from a damaged image.
    state.glyphCount = 255;
    EXPECT_FALSE(CheckFontImage(image.image(), state)) << c.name;
    EXPECT_FALSE(DownloadTrueTypeFont(devobj(), u"Face", image.image(), state)) << c.name;
    EXPECT_EQ(Spool(), "") << c.name;
    // Each lookup on its own stays inside the image too.
    GlobalTablePlan plan;
    // The results don't matter here, only that no call reads outside the heap block, which the
    // address sanitizer would report.
    PlanGlobalTables(image.image(), &plan);
    BuildGlyphMap(image.image(), &state);
    // Glyphs 0 to 2 exist; 3 is the first one past the end and would need a fifth loca entry where
    // the font has four.
    for (std::uint32_t g = 0; g < 4; ++g) FindGlyphData(image.image(), g);
    CountGlyphs(image.image());
  }
  // The sound font itself goes out.
  const DamageFont sound;
  const ExactImage image(sound.font);
  EXPECT_TRUE(DownloadTrueTypeFont(devobj(), u"Face", image.image(), StateFor(image.image())));
}

// Glyph 0 has four bytes, glyph 1 the most one command carries, glyph 2 one byte more.
Bytes CharacterFont() {
  // A character command adds 10 bytes to the glyph data, so 32757 bytes make the limit of 32767
  // and 32758 go one over. The offsets are odd in places, which is why loca is in the long format
  // and head says 1.
  Bytes glyf = {1, 2, 3, 4};
  glyf.resize(4 + 32757 + 32758, 0x5A);
  return FontBuilder()
      .Add("glyf", glyf)
      .Add("head", Head(2048, 1))
      .Add("loca", Loca({0, 4, 4 + 32757, 4 + 32757 + 32758}, true))
      .Add("maxp", Maxp(3))
      .Build();
}

TEST_F(SoftFontTest, TrueTypeCharactersFitOneCommandOrAreNotSent) {
  const Bytes font = CharacterFont();
  const ExactImage image(font);
  ASSERT_TRUE(DownloadTrueTypeCharacter(devobj(), image.image(), 65, 0));
  // The count is 14: 4 leading bytes, 2 for a size, 2 for the glyph number, 4 of glyph data, a
  // zero and the checksum. The size of 8 covers itself, the glyph number and the data. From offset
  // 4 the bytes add up to 18, and 18 + 0xEE is 256.
  EXPECT_EQ(Spool(), "\x1b*c65E\x1b(s14W\x0f\x00\x02\x0f\x00\x08\x00\x00\x01\x02\x03\x04\x00\xee"s);

  device_->spool().Clear();
  ASSERT_TRUE(DownloadTrueTypeCharacter(devobj(), image.image(), 66, 1));
  const std::vector<Command> sent = ParseDownload(Spool());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].value, 32767);
  EXPECT_EQ(ByteSum(sent[1].data, 4) % 256, 0u);

  device_->spool().Clear();
  // Glyph 2 is too long and glyph 3 doesn't exist. Both must be refused before anything is
  // written, including the "*c#E" command that would come first.
  EXPECT_FALSE(DownloadTrueTypeCharacter(devobj(), image.image(), 67, 2));
  EXPECT_FALSE(DownloadTrueTypeCharacter(devobj(), image.image(), 68, 3));
  EXPECT_EQ(Spool(), "");
}

TEST_F(SoftFontTest, TextCharactersGoOutOncePerPosition) {
  const Bytes font = CharacterFont();
  const ExactImage image(font);
  SoftFontState state = StateFor(image.image());
  // This font has no cmap, so the map is set directly; 'x' points to the glyph that is one byte
  // over the limit.
  state.glyphs['x'] = 2;  // too large to send
  struct Case {
    const char* name;
    std::u16string text;
    UINT codePage;
    bool sent;
    std::vector<long> codes;
  };
  // The codes are the bytes of the text in the ANSI code page: U+00E9 is the single byte 233 in
  // 1252 but the two bytes 0xC3 0xA9 in 65001 (UTF-8). A repeated letter is sent again, and the
  // skipped 'x' makes the call return false although A and B go out.
  const Case cases[] = {
      {"repeated letter", u"AB A", 1252, true, {65, 66, 32, 65}},
      {"accented letter", u"\u00e9", 1252, true, {233}},
      {"a character that cannot be sent is skipped alone", u"AxB", 1252, false, {65, 66}},
      {"every byte of a longer conversion", u"\u00e9", 65001, true, {0xC3, 0xA9}},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    CurrentEnvironment().system.ansiCodePage = c.codePage;
    EXPECT_EQ(DownloadTextCharacters(devobj(), c.text, image.image(), state), c.sent) << c.name;
    std::vector<long> codes;
    const std::vector<Command> commands = ParseDownload(Spool());
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (commands[i].name != "*cE") continue;
      codes.push_back(commands[i].value);
      // Keeps i - 1 from wrapping below zero when a code command comes first.
      ASSERT_GE(i, 1u);
      EXPECT_EQ(commands[i - 1].name, "*cD") << c.name;
      EXPECT_EQ(commands[i - 1].value, 16385) << c.name;
    }
    EXPECT_EQ(codes, c.codes) << c.name;
  }
}

// The metrics source for the bitmap header tests: the context points to the values to report, and
// a null context stands for a source that fails.
bool ReadMetrics(void* context, BitmapFontMetrics* metrics) {
  if (context == nullptr) return false;
  *metrics = *static_cast<const BitmapFontMetrics*>(context);
  return true;
}

TEST_F(SoftFontTest, BitmapFontHeaderByteForByte) {
  device_->publicDevmode().dmPrintQuality = 600;
  device_->publicDevmode().dmYResolution = 1200;
  BitmapFontMetrics metrics{50, 60, 70, 30};
  SoftFontState state{};
  state.fontIdBase = 16385;
  ASSERT_TRUE(DownloadBitmapFontHeader(devobj(), {ReadMetrics, &metrics}, state, 2));
  // The id is the base plus the index, 16385 + 2, and also appears in the name. The metrics 50, 60
  // and 70 show up as 0x32, 0x3c and 0x46, and the last four bytes are the resolutions 600 and
  // 1200. "Cache" needs a literal of its own, because its C, a and c are hex digits and would be
  // read as part of the escape before them.
  EXPECT_EQ(Spool(),
            "\x1b*c16387D\x1b)s68W"
            "\x00\x44\x14\x02\x00\x00\x00\x32\x00\x3c\x00\x46\x00\x01\x01\x35\x00\x00\x01\x18"
            "\x00\x46\x00\x01\x00\x00\x00\x00\x00\x00\xff\x03\x00\xd2\x00\x78\x00\x00\x00\x00"
            "\x00\x00\x00\x00\x00\x00\x00\x00"
            "Cache 16387\x00\x00\x00\x00\x00"
            "\x02\x58\x04\xb0"s);

  device_->spool().Clear();
  EXPECT_FALSE(DownloadBitmapFontHeader(devobj(), {ReadMetrics, nullptr}, state, 0));
  // This comes last because it takes the public devmode away from the device, which the successful
  // call above needs.
  devobj()->pPublicDM = nullptr;
  EXPECT_FALSE(DownloadBitmapFontHeader(devobj(), {ReadMetrics, &metrics}, state, 0));
  EXPECT_EQ(Spool(), "");
}

TEST_F(SoftFontTest, BitmapCharactersGoOutInBlocksThatFitOneCommand) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::vector<long> counts;     // empty: nothing sent
    std::size_t bitmapBytes = 0;  // 0: exactly the rows
  };
  // Rows are padded to 32 bits: 33 pixels take 8 bytes, so 10 rows give 80, plus 16 header bytes
  // makes 96. For 5600 x 100 the 70000 bytes split into 32751 after the 16-byte header, 32765
  // after a 2-byte one, and the last 4484 + 2 = 4486. The 79 bytes of the last case are one short
  // of the 80 needed.
  const Case cases[] = {
      {"33 x 10 pixels: rows of 8 bytes", 33, 10, {96}},
      {"70,000 data bytes", 5600, 100, {32767, 32767, 4486}},
      {"no width", 0, 10, {}},
      {"no height", 8, 0, {}},
      {"a bitmap shorter than its rows", 33, 10, {}, 79},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    const std::size_t rows = c.width > 0 && c.height > 0
                                 ? (c.width + 31) / 32 * 4 * static_cast<std::size_t>(c.height)
                                 : 0;
    Bytes bitmap(c.bitmapBytes != 0 ? c.bitmapBytes : rows);
    for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(DownloadBitmapCharacter(devobj(), c.width, c.height, 2, 9, bitmap), !c.counts.empty())
        << c.name;
    const std::vector<Command> blocks = ParseDownload(Spool());
    std::vector<long> counts;
    std::string data;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      counts.push_back(blocks[i].value);
      // The first block carries 16 bytes before its bitmap data and later ones just 2; removing
      // them lets the pieces be joined and compared with the whole bitmap.
      const std::string head = i == 0 ? blocks[i].data.substr(0, 16) : blocks[i].data.substr(0, 2);
      if (i > 0) {
        EXPECT_EQ(head, "\x04\x01") << c.name;
      }
      data += blocks[i].data.substr(head.size());
    }
    EXPECT_EQ(counts, c.counts) << c.name;
    if (c.counts.empty()) continue;
    EXPECT_EQ(data, Slice(bitmap, 0, bitmap.size())) << c.name;
  }
  device_->spool().Clear();
  const Bytes glyph(80, 0xF0);
  ASSERT_TRUE(DownloadBitmapCharacter(devobj(), 33, 10, 2, 9, glyph));
  // The 22 bytes are the 6 of the command and the 16 of the header. The width there is 0x0040, the
  // 64 pixels of a padded row and not the 33 asked for.
  EXPECT_EQ(Spool().substr(0, 22),
            "\x1b(s96W\x04\x00\x0e\x01\x00\x00\x00\x02\x00\x09\x00\x40\x00\x0a\x00\x94"s);
}

// Fonts of the machine go out whole, their counts describing the bytes that follow.
TEST_F(SoftFontTest, MachineFontsDownloadWithTheirText) {
  const char* const paths[] = {
      kDejaVuSans,
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
  };
  for (const char* path : paths) {
    const Bytes font = ReadFile(path);
    // A font that isn't installed is passed over, so the test also passes on a machine with none
    // of them.
    if (font.empty()) continue;
    device_->spool().Clear();
    const ExactImage image(font);
    SoftFontState state = StateFor(image.image());
    EXPECT_TRUE(CheckFontImage(image.image(), state)) << path;
    ASSERT_TRUE(DownloadTrueTypeFont(devobj(), u"Face", image.image(), state)) << path;
    // Must run before the text goes out, since it fills in the glyphs that DownloadTextCharacters
    // looks up.
    ASSERT_TRUE(BuildGlyphMap(image.image(), &state)) << path;
    EXPECT_EQ(state.cmapFormat, 4) << path;
    EXPECT_NE(state.glyphs['W'], state.glyphs['a']) << path;
    EXPECT_TRUE(DownloadTextCharacters(devobj(), u"Watermark \u00e9", image.image(), state))
        << path;
    const std::vector<Command> commands = ParseDownload(Spool());
    // A composite glyph (an accented letter) brings its components, under code 0xFFFF.
    std::size_t components = 0;
    for (const Command& command : commands) {
      components += command.name == "*cE" && command.value == 0xFFFF;
    }
    if (std::string_view(path) == kDejaVuSans) {
      EXPECT_EQ(components, 2u) << "e and the acute accent";
    }
    // Two commands carry the font header. Each of the 11 characters of the text, and each
    // component, then takes three: id, code and data.
    ASSERT_EQ(commands.size(), 2u + 3u * (11u + components)) << path;
    EXPECT_EQ(ByteSum(commands[1].data, 64) % 256, 0u) << path;
    // Index 4 is the first data command, after the two header commands and the first character's
    // id and code.
    for (std::size_t i = 4; i < commands.size(); i += 3) {
      EXPECT_EQ(ByteSum(commands[i].data, 4) % 256, 0u) << path;
    }
  }
}

}  // namespace
}  // namespace vq::test
