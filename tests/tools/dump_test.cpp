// The stream dump reader lists a job one command per line and stops at the first fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dump/StreamDump.h"

namespace vq::dump {
namespace {

using namespace std::string_literals;

DumpResult Dump(const std::string& bytes, const DumpOptions& options = {}) {
  // A copy of exactly the stream's size, so that a read past its end is caught.
  const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  return DumpStream(copy.data(), copy.size(), options);
}

struct ListingCase {
  const char* name;
  std::string stream;
  std::string listing;
  DumpOptions options = {};
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class WellFormed : public testing::TestWithParam<ListingCase> {};

TEST_P(WellFormed, ListsEveryCommand) {
  const ListingCase& c = GetParam();
  const DumpResult result = Dump(c.stream, c.options);
  EXPECT_EQ(DumpText(result), c.listing);
  EXPECT_TRUE(result.complete) << result.fault;
}

const ListingCase kWellFormed[] = {
    {"PjlHeader",
     "\x1b%-12345X@PJL JOB NAME=\"a\\b\"\r\n@PJL SET RESOLUTION=600\n"
     "@PJL ENTER LANGUAGE = PCL\r\n\x1b"
     "E",
     R"(UEL   ESC%-12345X           universal exit
PJL   @PJL JOB NAME="a\\b"\r\n
PJL   @PJL SET RESOLUTION=600\n
PJL   @PJL ENTER LANGUAGE = PCL\r\n  enter language
PCL   ESCE                  reset
)"},
    // The hold key that releases a private job is named but never shown.
    {"HoldKeyIsHidden", "\x1b%-12345X@PJL SET HOLD=ON\r\n@PJL SET HOLDKEY=\"4711\"\r\n",
     R"x(UEL   ESC%-12345X           universal exit
PJL   @PJL SET HOLD=ON\r\n
PJL   @PJL SET HOLDKEY="(hidden)"\r\n
)x"},
    // After a language is entered, even "@PJL" is page text; without a PJL line the
    // universal exit hands the text to PCL straight away.
    {"PjlEndsAtOtherText", "\x1b%-12345X@PJL ENTER LANGUAGE=PCL\n@PJL\x1b%-12345XHi",
     R"(UEL   ESC%-12345X           universal exit
PJL   @PJL ENTER LANGUAGE=PCL\n  enter language
TEXT  "@PJL"
UEL   ESC%-12345X           universal exit
TEXT  "Hi"
)"},
    {"CombinedFormsAreSplit",
     "\x1b&l1o0E\x1b*p100x200Y\x1b&a-1.5H\x1b(10U\x1b(s1p12.5v4099T\x1b(16385X\x1b*rC",
     R"(PCL   ESC&l1O               orientation: landscape
PCL   ESC&l0E               top margin
PCL   ESC*p100X             horizontal cursor position (dots)
PCL   ESC*p200Y             vertical cursor position (dots)
PCL   ESC&a-1.5H            horizontal position (decipoints)
PCL   ESC(10U               primary symbol set
PCL   ESC(s1P               primary spacing
PCL   ESC(s12.5V            primary height
PCL   ESC(s4099T            primary typeface
PCL   ESC(16385X            primary font by ID
PCL   ESC*rC                end raster graphics
)"},
    {"CustomPaperSize", "\x1b&f5669i8504J\x1b&l101A",
     R"(PCL   ESC&f5669I            custom paper width (decipoints)
PCL   ESC&f8504J            custom paper length (decipoints)
PCL   ESC&l101A             page size: custom
)"},
    // A form that stops on a lower-case character is listed as written, and the next escape
    // starts afresh; an upper-case letter after it would end the form instead.
    {"FormLeftOpen", "\x1b&l0o\x1b&l-60u\x1b&l0zX\x1b*q5Z",
     R"(PCL   ESC&l0o               orientation: portrait (unterminated)
PCL   ESC&l-60u             left offset registration (unterminated)
PCL   ESC&l0Z               top offset registration
PCL   ESC&lX                number of copies
PCL   ESC*q5Z               ?
)"},
    // The data is skipped, even where it looks like escapes, and a combined form goes on
    // after the data of one of its commands.
    {"DataSkipped",
     "\x1b*b4m9W\x1b%-12345X\x1b*b3wA\x1b"
     "B2M\x1b*o5W\x06\x82\x00\x00\x01\x1b&p0X\x1b(s2W\x04\x01"s,
     R"(PCL   ESC*b4M               compression method: unknown
PCL   ESC*b9W               transfer raster row, method 4, 9 bytes
PCL   ESC*b3W               transfer raster row, method 4, 3 bytes
PCL   ESC*b2M               compression method: PackBits
PCL   ESC*o5W               driver configuration, 5 bytes
PCL   ESC&p0X               transparent print data, 0 bytes
PCL   ESC(s2W               character download, continuation, 2 bytes
)"},
    {"DataShown",
     "\x1b*v6W\x00\x01\x08\x08\x08\x08\x1b&n6WdPlain\x1b*c1g1W\x00"s,
     R"(PCL   ESC*v6W               configure image data, 6 bytes: 00 01 08 08 08 ...
PCL   ESC&n6W               alphanumeric ID, 6 bytes: 64 50 6c 61 69 ...
PCL   ESC*c1G               pattern ID
PCL   ESC*c1W               user-defined pattern, 1 byte: 00
)",
     {.showData = true, .maxDataBytes = 5}},
    {"TextAndControls", "Total: \"5\xe9\"\r\n\x0c\x01",
     R"(TEXT  "Total: \"5\xe9\""
CTRL  CR                    carriage return
CTRL  LF                    line feed
CTRL  FF                    form feed
CTRL  \x01                  control byte
)"},
    // Labels run to their terminator, which DT changes and DT; restores; the ";" after a
    // terminator belongs to the label. Encoded polylines use letters as digits.
    {"VectorSection",
     "\x1b%1BIN;SC0,1.693333,0,-1.693333,2;PU;PA10, 20;pd\r\nDT@,1;LBA;B@;DT;LBC@\x03"
     "PE<=a?Bc;TD 1;SP1\x1b%0A\x0c",
     R"(LANG  ESC%1B                enter VQ-GL/2
GL    IN;                   initialize
GL    SC0,1.693333,0,-1.693333,2;  scale
GL    PU;                   pen up
GL    PA10, 20;             plot absolute
GL    pd\x0d\x0a            pen down
GL    DT@,1;                define label terminator
GL    LB"A;B"@;             label
GL    DT;                   define label terminator
GL    LB"C@"\x03            label
GL    PE<=a?Bc;             polyline encoded
GL    TD 1;                 transparent data
GL    SP1                   select pen
LANG  ESC%0A                enter PCL
CTRL  FF                    form feed
)"},
    // In VQ-GL/2 an escape is PCL; a reset returns to PCL, and the label terminator set before
    // it is forgotten.
    {"ResetLeavesVector",
     "\x1b%1BDT*;\x1b*v1N;;\x1b"
     "E\x1b%0BLBx\x03;\x1b%-12345X",
     R"(LANG  ESC%1B                enter VQ-GL/2
GL    DT*;                  define label terminator
PCL   ESC*v1N               source transparency mode
GL    ;;                    between commands
PCL   ESCE                  reset
LANG  ESC%0B                enter VQ-GL/2
GL    LB"x"\x03;            label
UEL   ESC%-12345X           universal exit
)"},
    // Each row names the compression method it is read with: the last ESC*b#M, until the end
    // of the raster block or a reset returns the printer to unencoded rows.
    {"RasterBlock",
     "\x1b*r1A\x1b*b0m3W\x01\x02\x03\x1b*b2M\x1b*b4W\x02\xfe\x00\x01\x1b*b3m0W\x1b*b2W\x21\x05"
     "\x1b*rC\x1b*b1W\x00\x1b*b3M\x1b"
     "E\x1b*b1W\x07\x1b*b2.5m1W\x05"s,
     R"(PCL   ESC*r1A               start raster graphics: at the cursor
PCL   ESC*b0M               compression method: unencoded
PCL   ESC*b3W               transfer raster row, method 0 (unencoded), 3 bytes: 01 02 03
PCL   ESC*b2M               compression method: PackBits
PCL   ESC*b4W               transfer raster row, method 2 (PackBits), 4 bytes: 02 fe 00 01
PCL   ESC*b3M               compression method: delta row
PCL   ESC*b0W               transfer raster row, method 3 (delta row), 0 bytes
PCL   ESC*b2W               transfer raster row, method 3 (delta row), 2 bytes: 21 05
PCL   ESC*rC                end raster graphics
PCL   ESC*b1W               transfer raster row, method 0 (unencoded), 1 byte: 00
PCL   ESC*b3M               compression method: delta row
PCL   ESCE                  reset
PCL   ESC*b1W               transfer raster row, method 0 (unencoded), 1 byte: 07
PCL   ESC*b2.5M             compression method: unknown
PCL   ESC*b1W               transfer raster row, method unknown, 1 byte: 05
)",
     {.showData = true}},
    {"DecodedValues",
     "\x1b&l26a1o2S\x1b&l7A\x1b&lS\x1b&l1.0o1.5O\x1b*r3A\x1b*r0F\x1b*b9M\x1b*c65E\x1b*c10E",
     R"(PCL   ESC&l26A              page size: A4
PCL   ESC&l1O               orientation: landscape
PCL   ESC&l2S               simplex/duplex: short edge
PCL   ESC&l7A               page size: unknown
PCL   ESC&lS                simplex/duplex: simplex
PCL   ESC&l1.0O             orientation: landscape
PCL   ESC&l1.5O             orientation: unknown
PCL   ESC*r3A               start raster graphics: scaled, at the cursor
PCL   ESC*r0F               raster presentation mode: following the orientation
PCL   ESC*b9M               compression method: unknown
PCL   ESC*c65E              character code: 'A'
PCL   ESC*c10E              character code
)"},
    // A scalable font header: descriptor, segments up to the last one, reserved byte and
    // checksum; characters of both classes and a continuation block.
    {"SoftFonts",
     "\x1b*c16385D\x1b)s20W\x00\x08\x0f\x02\x00\x00\x00\x00PA\x00\x02\x01\x02\xff\xff\x00\x00"
     "\x00\x00"
     "\x1b*c65E\x1b(s13W\x0f\x00\x02\x0f\x00\x07\x00\x24"
     "abc\x00\x00"
     "\x1b(s18W\x04\x00\x0e\x01\x00\x00\x00\x00\x00\x00\x00\x08\x00\x01\x00\x00\xff\x00"
     "\x1b(s3W\x04\x01\xff"s,
     R"(PCL   ESC*c16385D           font ID
PCL   ESC)s20W              font header download, format 15 (TrueType), 20 bytes
PCL   ESC*c65E              character code: 'A'
PCL   ESC(s13W              character download, class 15 (TrueType), glyph 36, 13 bytes
PCL   ESC(s18W              character download, class 1 (bitmap), 18 bytes
PCL   ESC(s3W               character download, continuation, 3 bytes
)"},
    // Downloads whose byte count does not match what their data says: the listing goes on
    // (the printer would too) but says so.
    {"SoftFontCountsWrong",
     "\x1b)s12W\x00\x08\x0f\x02\x00\x00\x00\x00GT\x01\x00"
     "\x1b)s4W\x00\x48\x14\x02"
     "\x1b(s10W\x0f\x00\x02\x0f\x00\x09\x00\x24\x00\x00"
     "\x1b(s32768W\x04\x01"s +
         std::string(32766, '\0'),
     R"(PCL   ESC)s12W              font header download, format 15 (TrueType), 12 bytes (its segments run past the byte count)
PCL   ESC)s4W               font header download, format 20 (resolution-specified bitmap), 4 bytes (shorter than its 72-byte descriptor)
PCL   ESC(s10W              character download, class 15 (TrueType), glyph 36, 10 bytes (its descriptor gives 15 bytes)
PCL   ESC(s32768W           character download, continuation, 32768 bytes (more than the 32767 bytes one download may carry)
)"},
    // Every line starts with the offset of its first byte; the later commands of a combined
    // form with the offset of their own value.
    {"Offsets",
     "\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x1b&l1o26A\x1b*b3W\x00\x00\x00\x0c"s,
     R"(       0  UEL   ESC%-12345X           universal exit
       9  PJL   @PJL ENTER LANGUAGE=PCL\r\n  enter language
      34  PCL   ESC&l1O               orientation: landscape
      39  PCL   ESC&l26A              page size: A4
      42  PCL   ESC*b3W               transfer raster row, method 0 (unencoded), 3 bytes
      50  CTRL  FF                    form feed
)",
     {.showOffsets = true}},
};

INSTANTIATE_TEST_SUITE_P(Dump, WellFormed, testing::ValuesIn(kWellFormed),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
  const char* name;
  std::string stream;
  std::string listing;  // ends with the fault line
  size_t offset;
  DumpOptions options = {};
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faulty : public testing::TestWithParam<FaultCase> {};

TEST_P(Faulty, ListsUpToTheFault) {
  const FaultCase& c = GetParam();
  const DumpResult result = Dump(c.stream, c.options);
  EXPECT_EQ(DumpText(result), c.listing);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.faultOffset, c.offset);
  EXPECT_FALSE(result.fault.empty());
}

const FaultCase kFaulty[] = {
    {"EndsAfterEsc", "Hi\x1b",
     "TEXT  \"Hi\"\nFAULT at offset 2: escape sequence cut short at the "
     "end of the stream\n",
     2},
    {"EndsInsideCombinedForm", "\x1b&l1o2",
     R"(PCL   ESC&l1O               orientation: landscape
FAULT at offset 0: escape sequence cut short at the end of the stream
)",
     0},
    {"EndsInsideData", "\x1b*b2m10Wabc",
     R"(PCL   ESC*b2M               compression method: PackBits
FAULT at offset 0: data count 10 runs past the end of the stream (3 bytes left)
)",
     0},
    {"NegativeCount", "\x1b*b-3Wabc",
     "FAULT at offset 0: data count \"-3\" is not a whole number\n", 0},
    {"FractionalCount", "\x1b(s1.5Wab",
     "FAULT at offset 0: data count \"1.5\" is not a whole number\n", 0},
    {"AbsurdCount", "ok\x1b*b1000000000000Wabc",
     "TEXT  \"ok\"\nFAULT at offset 2: data count 1000000000000 is out of range\n", 2},
    {"NumberTooLong", "\x1b&l" + std::string(40, '9') + "X",
     "FAULT at offset 3: number longer than 32 characters in an escape sequence\n", 3},
    {"BadByteInEscape", "\x1b&l1\r\n", "FAULT at offset 4: byte \\x0d in an escape sequence\n", 4},
    {"NoEscapeAfterEsc", "\x1b\x1b",
     "FAULT at offset 1: byte \\x1b after ESC begins no escape "
     "sequence\n",
     1},
    {"PjlLineWithoutEnd", "\x1b%-12345X@PJL JOB",
     R"(UEL   ESC%-12345X           universal exit
FAULT at offset 9: PJL line without a line end
)",
     9},
    {"PjlPrefixCut", "\x1b%-12345X@PJ",
     R"(UEL   ESC%-12345X           universal exit
FAULT at offset 9: PJL line cut short at the end of the stream
)",
     9},
    {"EndsInsideLabel", "\x1b%1BDT#;LBabc\x03",
     R"(LANG  ESC%1B                enter VQ-GL/2
GL    DT#;                  define label terminator
FAULT at offset 8: label without its terminator at the end of the stream
)",
     8},
    // A label left open would swallow the language switch as text.
    {"LabelLeftOpen", "\x1b%1BLBabc\x1b%0A",
     R"(LANG  ESC%1B                enter VQ-GL/2
FAULT at offset 4: label without its terminator before an escape sequence
)",
     4},
    {"EndsInsideVectorCommand", "\x1b%1BPA10,20",
     R"(LANG  ESC%1B                enter VQ-GL/2
FAULT at offset 4: VQ-GL/2 command cut short at the end of the stream
)",
     4},
    {"OneLetterMnemonic", "\x1b%1BP1;",
     R"(LANG  ESC%1B                enter VQ-GL/2
FAULT at offset 5: byte \x31 where a VQ-GL/2 mnemonic needs its second letter
)",
     5},
    {"BadLabelTerminator", "\x1b%1BDT\n;",
     R"(LANG  ESC%1B                enter VQ-GL/2
FAULT at offset 6: byte \x0a cannot end a label
)",
     6},
    {"RasterRowCut", "\x1b*r1A\x1b*b2m5W\x80\x00"s,
     R"(PCL   ESC*r1A               start raster graphics: at the cursor
PCL   ESC*b2M               compression method: PackBits
FAULT at offset 5: data count 5 runs past the end of the stream (2 bytes left)
)",
     5},
    {"FontHeaderCut", "\x1b*c1D\x1b)s72W\x00\x48\x0f"s,
     R"(PCL   ESC*c1D               font ID
FAULT at offset 5: data count 72 runs past the end of the stream (3 bytes left)
)",
     5},
    {"CharacterCut", "\x1b*c65E\x1b(s13W\x0f\x00\x02\x0f\x00\x07\x00\x24"s,
     R"(PCL   ESC*c65E              character code: 'A'
FAULT at offset 6: data count 13 runs past the end of the stream (8 bytes left)
)",
     6},
    {"FaultWithOffsets",
     "\x0c\x1b*b2W\x00"s,
     R"(       0  CTRL  FF                    form feed
       1  FAULT at offset 1: data count 2 runs past the end of the stream (1 byte left)
)",
     1,
     {.showOffsets = true}},
};

INSTANTIATE_TEST_SUITE_P(Dump, Faulty, testing::ValuesIn(kFaulty),
                         [](const auto& info) { return std::string(info.param.name); });

// Every cut of a job that uses all three languages is listed without reading past its end,
// and a fault, when there is one, lies inside the bytes given.
TEST(Dump, EveryTruncationStaysInsideTheStream) {
  const std::string job =
      "\x1b%-12345X@PJL SET RESOLUTION=600\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1b"
      "E\x1b&l0o\x1b*p10x20Y\x1b*b2m4W\x00\x1b\x02\x03\x1b%1BIN;PA1,2;DT@;LBxy@;PE<a;"
      "\x1b%0AText\r\n\x0c\x1b)s20W\x00\x08\x0f\x02\x00\x00\x00\x00PA\x00\x02\x01\x02\xff\xff"
      "\x00\x00\x00\x00\x1b(s10W\x0f\x00\x02\x0f\x00\x04\x00\x24\x00\x00\x1b%-12345X"s;
  ASSERT_TRUE(Dump(job).complete);
  for (size_t size = 0; size < job.size(); ++size) {
    const DumpResult result = Dump(job.substr(0, size), {.showData = true});
    if (result.complete) continue;
    EXPECT_LE(result.faultOffset, size) << size;
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.back().rfind("FAULT at offset ", 0), 0u) << size;
  }
}

TEST(Dump, EmptyStreamAndText) {
  const DumpResult empty = DumpStream(nullptr, 0);
  EXPECT_TRUE(empty.complete);
  EXPECT_EQ(DumpText(empty), "");
  EXPECT_FALSE(DumpStream(nullptr, 4).complete);
}

}  // namespace
}  // namespace vq::dump
