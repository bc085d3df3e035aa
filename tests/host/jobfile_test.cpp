// The job file reader: defaults, the paths its errors name, the value forms, and the registry
// written back and read again.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/MemoryLimit.h"
#include "jobfile.h"

namespace vq::host {
namespace {

namespace fs = std::filesystem;

// The file name is fixed as "job.json", and the tests below expect error texts to begin with it.
// Names of files inside the job are resolved against `base`, so a test that writes files passes
// its own folder.
JobSpec Job(const std::string& text, const std::string& base = ".") {
  return ParseJobText(text, "job.json", base);
}

// Copies by the string's length, so NUL bytes survive when the caller builds the string with an
// explicit length.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads up to the first NUL, so the field must be terminated; whatever follows the NUL is not
// compared.
std::u16string Field(const WCHAR* field) { return std::u16string(field); }

// A folder of its own for each test that needs files, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "jobfile_test.XXXXXX").string();
    // mkdtemp writes the folder's final name over the XXXXXX, which is why it needs the string's
    // own writable buffer. If it fails, the constructor throws and the destructor does not run, so
    // nothing is removed by mistake.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    // The overload with an error code reports a failed removal there instead of throwing, because
    // an exception that leaves a destructor ends the program.
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the test reads it. A stream creates no folders: a name such as "records/saved.bin"
    // needs its folder made first.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }

 private:
  fs::path path_;
};

// A command sequence as one string: literal bytes as they are, callbacks as {N}.
std::string Describe(const std::vector<CommandItem>& items) {
  // Neighbouring literals run together and a callback's parameters are left out, so tests check
  // the item count and the parameters separately. The literal "\x1b*p0x0Y" followed by callback 7
  // gives "\x1b*p0x0Y{7}".
  std::string text;
  for (const auto& item : items) {
    text += item.kind == CommandItem::Kind::Literal ? item.bytes
                                                    : "{" + std::to_string(item.callback) + "}";
  }
  return text;
}

// Pins the defaults a job starts from when it gives no section at all. The other tests state their
// expectations relative to these, so a changed default usually has to be changed here first.
TEST(JobFile, EmptyDocumentGivesTheDefaultMachine) {
  const JobSpec job = Job("{}");
  const Environment defaults = Environment::Default();

  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_TRUE(job.pages[0].calls.empty());
  EXPECT_EQ(job.sourceName, "job.json");
  EXPECT_EQ(job.environment.printer.name, "VQ Color Laser");
  // Only the counts are compared here; RegistrySectionMergesOverTheDefault compares the registry
  // values themselves.
  EXPECT_EQ(job.environment.printer.forms.size(), defaults.printer.forms.size());
  EXPECT_EQ(job.environment.registry.size(), defaults.registry.size());
  EXPECT_EQ(job.environment.system.ansiCodePage, 1252u);

  const auto& d = job.description;
  EXPECT_EQ(d.resolution, 600);
  EXPECT_EQ(d.margins.left, 100);
  EXPECT_EQ(d.features.size(), 19u);  // with the selections of the option features
  EXPECT_EQ(d.features.at("GraphicsMode"), "VQGL2MODE");
  EXPECT_EQ(d.features.at("VQJobAccounting"), "VQJOBACCT_JOBACNT_TIMESTAMP");
  EXPECT_EQ(d.features.at("ManualDuplex"), "INSTALLED");
  EXPECT_EQ(d.features.at("ActualCustomRange"), "215900_355600");
  // clang-format off
  EXPECT_EQ(Describe(d.commands.jobStart),
            "\x1b%-12345X{1}{5}{4}{3}{10}{8}{13}{14}{16}"
            "@PJL ENTER LANGUAGE=PCL\r\n\x1b" "E{11}");
  // The literal is split because a \x escape takes every hex digit that follows it: "\x1bE" would
  // be read as the single escape 1BE.
  EXPECT_EQ(Describe(d.commands.jobEnd), "\x1b" "E\x1b%-12345X");
  // clang-format on
  EXPECT_TRUE(d.commands.pageStart.empty());
  EXPECT_TRUE(d.commands.pageEnd.empty());

  const DEVMODEW& dm = job.devmode.publicDevmode;
  EXPECT_EQ(Field(dm.dmDeviceName), u"VQ Color Laser");
  EXPECT_EQ(Field(dm.dmFormName), u"Letter");
  EXPECT_EQ(dm.dmSpecVersion, 0x0401);
  // The size of a DEVMODEW with two-byte characters. Private driver data is counted apart, in
  // dmDriverExtra, which is zero here.
  EXPECT_EQ(dm.dmSize, 220);
  EXPECT_EQ(dm.dmDriverExtra, 0);
  EXPECT_EQ(dm.dmFields, 0x0781FF1Fu);
  EXPECT_EQ(dm.dmOrientation, 1);
  EXPECT_EQ(dm.dmPaperSize, 1);
  // DEVMODEW gives paper sizes in tenths of a millimetre: Letter, 8.5 x 11 inches, is 215.9 x
  // 279.4 mm.
  EXPECT_EQ(dm.dmPaperLength, 2794);
  EXPECT_EQ(dm.dmPaperWidth, 2159);
  EXPECT_EQ(dm.dmPrintQuality, 600);
  EXPECT_EQ(dm.dmColor, 2);
  EXPECT_EQ(dm.dmDuplex, 1);
  EXPECT_EQ(dm.dmTTOption, 2);
  EXPECT_EQ(dm.dmMediaType, 257u);
  EXPECT_TRUE(job.devmode.privateFields.empty());
  EXPECT_FALSE(job.devmode.privateRecord);
}

// Each section merges at its own depth: features by key, margins by side and commands by whole
// sequence. Devmode choices are then turned into feature selections, so orientation 2 and form A4
// also have to appear in the feature map.
TEST(JobFile, GivenSectionsReplaceOnlyWhatTheyName) {
  const JobSpec job = Job(R"({
    "format": 1,
    "printer": {"name": "Printer Name That Runs Past Thirty-One Units", "server": "\\\\SRV"},
    "description": {"features": {"VQColorMode": "MONOCHROME_MODE", "ManualDuplex": null},
                    "margins": {"left": 0},
                    "commands": {"pageStart": ["\u001b*p0x0Y", {"callback": 7, "params": [1, 2]}]}},
    "devmode": {"public": {"dmOrientation": 2, "dmFormName": "A4", "dmMediaType": 4294967295}},
    "job": {"user": "someone", "id": 42},
    "pages": []
  })");
  const auto& d = job.description;
  // The given features are laid over the defaults (null takes one away); the option features
  // add what the devmode selects.
  EXPECT_EQ(d.features,
            (std::map<std::string, std::string>{{"ActualCustomRange", "215900_355600"},
                                                {"Collate", "OFF"},
                                                {"DuplexUnit", "INSTALLED"},
                                                {"Duplex", "NONE"},
                                                {"GraphicsMode", "VQGL2MODE"},
                                                {"InputSlot", "AUTOSELECT"},
                                                {"JobRetention", "INSTALLED"},
                                                {"MediaType", "PLAIN"},
                                                {"Orientation", "LANDSCAPE_CC90"},
                                                {"PaperSize", "A4"},
                                                {"Resolution", "600DPI"},
                                                {"TextAsBlack", "FALSE"},
                                                {"VQColorMode", "MONOCHROME_MODE"},
                                                {"VQJobAccounting", "VQJOBACCT_JOBACNT_TIMESTAMP"},
                                                {"VQMaxResolution", "PDM_600DPI"},
                                                {"VQPDLType", "PDL_PCL5"},
                                                {"VQPJLEncoding", "UTF8"},
                                                {"VQPrinterCode", "VQRN620"}}));
  EXPECT_EQ(d.margins.left, 0);
  // The job names only the left margin, so the top one keeps its default.
  EXPECT_EQ(d.margins.top, 100);
  EXPECT_EQ(Describe(d.commands.pageStart), "\x1b*p0x0Y{7}");
  // Describe does not show parameters, so they are checked on the item itself; it is the second
  // one, after the literal.
  EXPECT_EQ(d.commands.pageStart[1].params, (std::vector<DWORD>{1, 2}));
  // Ten of the thirteen items are callbacks, which leaves three literals. Two of those stand side
  // by side and look like one in the text Describe gives for the default sequence.
  EXPECT_EQ(d.commands.jobStart.size(), 13u);  // the default sequence stays
  EXPECT_EQ(job.environment.printer.server, "\\\\SRV");
  EXPECT_EQ(job.environment.job.user, "someone");
  EXPECT_EQ(job.environment.job.id, 42u);
  EXPECT_EQ(job.pages.size(), 1u);  // an empty list still gives one page

  const DEVMODEW& dm = job.devmode.publicDevmode;
  // dmDeviceName has room for 32 units including the NUL, so a longer printer name is cut to its
  // first 31. A form name given in the devmode is treated differently: 32 units are refused, as
  // the FormNameTooLong case shows.
  EXPECT_EQ(Field(dm.dmDeviceName), u"Printer Name That Runs Past Thi");
  EXPECT_EQ(Field(dm.dmFormName), u"A4");
  EXPECT_EQ(dm.dmOrientation, 2);
  EXPECT_EQ(dm.dmPaperSize, 9) << "the form named selects its paper";
  EXPECT_EQ(dm.dmMediaType, 257u) << "a media type not offered falls back to the default";
  // A choice that is not offered is no error: the job still loads, and the note tells which value
  // was dropped and what took its place.
  EXPECT_EQ(job.notes,
            (std::vector<std::string>{
                "option MediaType: dmMediaType 4294967295 is not offered; using PLAIN"}));
}

// One job that must be refused, together with where and why. The members are plain pointers, so
// the texts they point to have to live as long as the tests run.
struct BadJob {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // characters GoogleTest accepts there.
  const char* name;
  const char* text;
  // The exact key path expected, empty when the fault belongs to the whole document and not to one
  // key.
  const char* path;
  // A fragment that must occur somewhere in the error text, not the whole message.
  const char* message;
};

// A value nested a thousand levels, inside the document's own object.
const std::string kDeepJob = "{\"job\": " + std::string(1000, '[') + std::string(1000, ']') + "}";

// Plain keys follow a dot in a path; others stand quoted and escaped in brackets, as in
// devmode.private["5984"]. Several rows sit just past a limit: kDeepJob has 1000 arrays inside one
// object, 1001 levels. Two outputs of 40,000,000 bytes each fit in 64 MB (67,108,864) alone but
// not together, so the second page's call is blamed. kDeepJob must stay defined above this table,
// which stores a pointer into it.
const BadJob kBadJobs[] = {
    {"NotAnObject", "[]", "", "must be a JSON object"},
    {"SyntaxError", "{\n  \"format\": 1,\n  oops\n}", "", "line 3, column 3: invalid JSON"},
    {"NumberTooLarge", "{\n  \"format\": 4e1117}", "",
     "line 2, column 18: invalid JSON: number overflow parsing '4e1117'"},
    {"DuplicateKey", R"({"job": {"id": 1, "id": 2}})", "job.id", "duplicate key"},
    {"DuplicateKeyInList", R"({"pages": [{}, {"calls": [], "calls": []}]})", "pages[1].calls",
     "duplicate key"},
    {"UnknownTopKey", R"({"page": []})", "page", "unknown key"},
    {"UnknownCallKey",
     R"({"pages": [{}, {"calls": [{"call": "Escape", "escape": 1, "escapee": 2}]}]})",
     "pages[1].calls[0].escapee", "unknown key"},
    {"UnknownCall", R"({"pages": [{"calls": [{"call": "Draw"}]}]})", "pages[0].calls[0].call",
     "unknown call \"Draw\""},
    {"CallWithoutName", R"({"pages": [{"calls": [{"escape": 1}]}]})", "pages[0].calls[0].call",
     "is required"},
    {"EscapeWithoutNumber", R"({"pages": [{"calls": [{"call": "Escape"}]}]})",
     "pages[0].calls[0].escape", "is required"},
    {"FillOutOfRange",
     R"({"pages": [{"calls": [{"call": "Escape", "escape": 1, "outputFill": 256}]}]})",
     "pages[0].calls[0].outputFill", "from 0 to 255"},
    {"FractionalNumber", R"({"pages": [{"calls": [{"call": "Escape", "escape": 1.5}]}]})",
     "pages[0].calls[0].escape", "not a fractional number"},
    {"IntegerPast64Bits",
     R"({"pages": [{"calls": [{"call": "Escape", "escape": 18446744073709551616}]}]})",
     "pages[0].calls[0].escape", "not an integer too large for 64 bits"},
    {"NegativeIntegerPast64Bits",
     R"({"pages": [{"calls": [{"call": "Escape", "escape": -9223372036854775809}]}]})",
     "pages[0].calls[0].escape", "not an integer too large for 64 bits"},
    {"EscapesPastTheJobsBound",
     R"({"pages": [{"calls": [{"call": "Escape", "escape": 1, "outputSize": 40000000}]},
                   {"calls": [{"call": "Escape", "escape": 1, "outputSize": 40000000}]}]})",
     "pages[1].calls[0]", "the job's escapes hold more than 64 MB of input and output together"},
    {"InlineImageTooLarge",
     R"({"pages": [{"calls": [{"call": "CopyBits", "source":
           {"width": 32768, "height": 32768, "format": "32bpp", "rows": []}}]}]})",
     "pages[0].calls[0].source", "a 32768 x 32768 32bpp image is larger than the 256 MB"},
    {"NulInFileName", R"({"devmode": {"privateRecord": "record.bin\u0000x"}})",
     "devmode.privateRecord", "a file name may not hold a NUL character"},
    {"NulInImageFileName",
     R"({"pages": [{"calls": [{"call": "CopyBits", "source": {"file": "logo.png\u0000x"}}]}]})",
     "pages[0].calls[0].source.file", "a file name may not hold a NUL character"},
    {"ImageFromADevice",
     R"({"pages": [{"calls": [{"call": "CopyBits", "source": {"file": "/dev/zero"}}]}]})",
     "pages[0].calls[0].source.file", "cannot read /dev/zero: it is not a regular file"},
    {"RecordFromADevice", R"({"devmode": {"privateRecord": "/dev/zero"}})", "devmode.privateRecord",
     "cannot read /dev/zero: it is not a regular file"},
    {"FontFromADevice", R"({"system": {"fonts": {"Face": "/dev/zero"}}})", "system.fonts.Face",
     "cannot read /dev/zero: it is not a regular file"},
    {"NestedTooDeep", kDeepJob.c_str(), "",
     "objects and arrays are nested more than 1000 levels deep"},
    {"OddHex", R"({"pages": [{"calls": [{"call": "Escape", "escape": 1, "input": "0a 0"}]}]})",
     "pages[0].calls[0].input", "odd number of hex digits"},
    {"BadHexDigit", R"({"pages": [{"calls": [{"call": "Escape", "escape": 1, "input": "0g"}]}]})",
     "pages[0].calls[0].input", "bad hex digit 'g'"},
    {"FormatTwo", R"({"format": 2})", "format", "reads format 1"},
    {"WrongType", R"({"printer": {"name": 5}})", "printer.name",
     "must be a string, not an integer"},
    {"WordOutOfRange", R"({"system": {"uiLanguage": 70000}})", "system.uiLanguage",
     "from 0 to 65535"},
    {"UnsupportedCodePage", R"({"system": {"ansiCodePage": 932}})", "system.ansiCodePage",
     "1252 or 65001"},
    {"BadUuid", R"({"system": {"uuids": ["{12345678-1234-1234-1234-1234567890ab}", "1234"]}})",
     "system.uuids[1]", "must be a UUID"},
    {"ShortOutOfRange", R"({"devmode": {"public": {"dmCopies": 40000}}})",
     "devmode.public.dmCopies", "from -32768 to 32767"},
    {"FormNameTooLong",
     R"({"devmode": {"public": {"dmFormName": "abcdefghijklmnopqrstuvwxyz012345"}}})",
     "devmode.public.dmFormName", "longer than 31"},
    {"UnlistedPublicField", R"({"devmode": {"public": {"dmScale": 50}}})", "devmode.public.dmScale",
     "unknown key"},
    {"PrivateOffsetTooLarge", R"({"devmode": {"private": {"5984": 1}}})",
     "devmode.private[\"5984\"]", "from 0 to 5983"},
    {"PrivateNameNotIdentifier", R"({"devmode": {"private": {"water mark": 1}}})",
     "devmode.private[\"water mark\"]", "field name or a decimal byte offset"},
    {"PrivateValueKind", R"({"devmode": {"private": {"copies": true}}})", "devmode.private.copies",
     "must be a number, a string or an array"},
    {"PrivateArrayItem", R"({"devmode": {"private": {"values": [1, "x"]}}})",
     "devmode.private.values[1]", "must be an integer"},
    {"PrivateRecordMissing", R"({"devmode": {"privateRecord": "no-such-record.bin"}})",
     "devmode.privateRecord", "cannot read"},
    {"PrivateRecordEmpty", R"({"devmode": {"privateRecord": " "}})", "devmode.privateRecord",
     "is empty"},
    {"ByteAbove255", R"({"description": {"commands": {"jobStart": ["ok", "\u0100"]}}})",
     "description.commands.jobStart[1]", "character U+0100 is not a byte"},
    {"CommandItemKind", R"({"description": {"commands": {"jobEnd": [5]}}})",
     "description.commands.jobEnd[0]", "must be a string of bytes"},
    {"TextOutsideCodePage", R"({"description": {"features": {"Mode": "\u0100"}}})",
     "description.features.Mode", "code page 1252 cannot hold"},
    {"ResolutionZero", R"({"description": {"resolution": 0}})", "description.resolution",
     "from 1 to 32767"},
    {"SubstitutionPlaceholderUnknown",
     R"({"description": {"fontSubstitutions": {"Arial": "(s#H"}}})",
     "description.fontSubstitutions.Arial", "must stand before V"},
    {"SubstitutionPlaceholderAtTheEnd",
     R"({"description": {"fontSubstitutions": {"Arial": "(s#"}}})",
     "description.fontSubstitutions.Arial", "must stand before V"},
    {"LanguageNotDecimal", R"({"driver": {"strings": {"en": {}}}})", "driver.strings.en",
     "decimal number from 0 to 65535"},
    {"StringNumberTooLarge", R"({"driver": {"strings": {"1033": {"65536": "x"}}}})",
     "driver.strings[\"1033\"][\"65536\"]", "decimal number from 0 to 65535"},
    {"BadVersion", R"({"driver": {"versions": {"QRNREN.DLL": "1.2.3"}}})",
     "driver.versions[\"QRNREN.DLL\"]", "four parts"},
    {"MissingFilesFolder", R"({"driver": {"files": "no-such-folder"}})", "driver.files",
     "no folder"},
    {"PrinterValueNegative", R"({"printer": {"data": {"Count": {"dword": -1}}}})",
     "printer.data.Count.dword", "from 0 to 4294967295"},
    {"PrinterValueWithoutKind", R"({"printer": {"dataEx": {"PrinterDriverData": {"X": {}}}}})",
     "printer.dataEx.PrinterDriverData.X", "must give one of dword, dwords, text, binary"},
    {"RegistryRoot", R"({"registry": {"HKEY_CLASSES_ROOT\\X": {}}})",
     "registry[\"HKEY_CLASSES_ROOT\\\\X\"]", "must start with HKEY_LOCAL_MACHINE\\"},
    {"RegistryEmptyKeyName", R"({"registry": {"HKEY_CURRENT_USER\\A\\\\B": {}}})",
     "registry[\"HKEY_CURRENT_USER\\\\A\\\\\\\\B\"]", "empty key name"},
    {"RegistryTwoKinds",
     R"({"registry": {"HKEY_CURRENT_USER\\X": {"v": {"dword": 1, "sz": "a"}}}})",
     "registry[\"HKEY_CURRENT_USER\\\\X\"].v", "gives both dword and sz"},
    {"RegistryUnknownKind", R"({"registry": {"HKEY_CURRENT_USER\\X": {"v": {"qword": 1}}}})",
     "registry[\"HKEY_CURRENT_USER\\\\X\"].v.qword", "unknown key"},
    {"Sz8TooLong", R"({"registry": {"HKEY_CURRENT_USER\\X": {"v": {"sz8": "abcd", "size": 3}}}})",
     "registry[\"HKEY_CURRENT_USER\\\\X\"].v.sz8", "4 bytes, longer than its size 3"},
    {"Sz8WithoutSize", R"({"registry": {"HKEY_CURRENT_USER\\X": {"v": {"sz8": "abc"}}}})",
     "registry[\"HKEY_CURRENT_USER\\\\X\"].v.size", "is required with sz8"},
    {"SizeWithoutSz8", R"({"registry": {"HKEY_CURRENT_USER\\X": {"v": {"sz": "abc", "size": 8}}}})",
     "registry[\"HKEY_CURRENT_USER\\\\X\"].v.size", "belongs to sz8 only"},
    {"NotLeapYear", R"({"job": {"submitted": "2023-02-29T00:00:00Z"}})", "job.submitted",
     "must be a UTC time"},
    {"MonthThirteen", R"({"job": {"submitted": "2007-13-01T00:00:00Z"}})", "job.submitted",
     "must be a UTC time"},
    {"HourTwentyFour", R"({"job": {"submitted": "2007-03-05T24:00:00Z"}})", "job.submitted",
     "must be a UTC time"},
    {"LocalTime", R"({"job": {"submitted": "2007-03-05T09:30:07"}})", "job.submitted",
     "must be a UTC time"},
    {"EmptyFraction", R"({"job": {"submitted": "2007-03-05T09:30:07.Z"}})", "job.submitted",
     "must be a UTC time"},
    {"SpaceForT", R"({"job": {"submitted": "2007-03-05 09:30:07Z"}})", "job.submitted",
     "must be a UTC time"},
};

// GoogleTest finds this function through the type's namespace and prints the job's text for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const BadJob& bad, std::ostream* out) { *out << bad.text; }

// Holds no state of its own; it only carries the table row that GetParam returns.
class BadJobTest : public testing::TestWithParam<BadJob> {};

// Checks the error twice: through its fields, and through the text a user would read. An exception
// of another type is not caught here, so GoogleTest reports it as a failure.
TEST_P(BadJobTest, NamesThePathAndTheFault) {
  const BadJob& bad = GetParam();
  try {
    Job(bad.text);
    // Reached only when the parser accepts the job. FAIL returns from the test, so the handler
    // below is not involved.
    FAIL() << "accepted";
  } catch (const JobFileError& e) {
    const std::string what = e.what();
    EXPECT_EQ(e.file(), "job.json");
    EXPECT_EQ(e.keyPath(), bad.path) << what;
    // The path and its colon are added only when there is a path: "job.id" gives "job.json:
    // job.id: ", while an empty path gives just "job.json: ".
    const std::string prefix =
        std::string("job.json: ") + (*bad.path != '\0' ? std::string(bad.path) + ": " : "");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the prefix.
    EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
    EXPECT_NE(what.find(bad.message), std::string::npos) << what;
  }
}

// The lambda takes each test's name from its row, so a failure shows as NestedTooDeep, for
// instance, and not as an index.
INSTANTIATE_TEST_SUITE_P(Cases, BadJobTest, testing::ValuesIn(kBadJobs),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds the error directly, without a parser, to fix how file, key path and message are joined.
// BadJobTest relies on the same form for its prefix.
TEST(JobFile, ErrorTextLeavesOutAnEmptyPath) {
  EXPECT_STREQ(JobFileError("a.json", "job.id", "is wrong").what(), "a.json: job.id: is wrong");
  EXPECT_STREQ(JobFileError("a.json", "", "cannot read").what(), "a.json: cannot read");
}

TEST(JobFile, LoadingAMissingFileGivesTheSystemsReason) {
  try {
    LoadJobFile("/nonexistent/job.json");
    FAIL() << "accepted";
  } catch (const JobFileError& e) {
    // The file could not be opened, so there is no key to blame and the path stays empty. The end
    // of the message is the system's own text for a missing file.
    EXPECT_EQ(e.keyPath(), "");
    EXPECT_STREQ(e.what(), "/nonexistent/job.json: cannot read: No such file or directory");
  }
}

TEST(JobFile, ByteStringsAndEightBitText) {
  // The system section is read first wherever it stands, so the code page applies to the
  // description before it.
  const std::string description = R"("description": {
      "features": {"Caf\u00e9": "\u20ac5"}, "customData": "x\u00ffy",
      "commands": {"jobEnd": ["\u001b%-12345X", "\u0000\u00ff\u0080"]}})";
  // No system section is given, so code page 1252 applies: U+00E9 becomes the byte E9 and U+20AC
  // the byte 80.
  const JobSpec ansi = Job("{" + description + "}");
  // Keys are converted as well as values. The expected value is split in two because "\x805" would
  // swallow the 5 into the escape.
  EXPECT_EQ(ansi.description.features.at("Caf\xe9"),
            "\x80"
            "5");
  EXPECT_EQ(ansi.description.customData, "x\xffy");
  EXPECT_EQ(ansi.description.commands.jobEnd[0].bytes, "\x1b%-12345X");
  // Here each character from U+0000 to U+00FF stands for the byte of the same number. The length
  // of 3 is given because the first byte is a NUL, which would otherwise end the string at once.
  EXPECT_EQ(ansi.description.commands.jobEnd[1].bytes, std::string("\0\xff\x80", 3));

  // The same description, now with the system section after it. The results change to UTF-8, which
  // shows that the order in the document does not matter: U+20AC becomes the three bytes E2 82 AC.
  const JobSpec utf8 = Job("{" + description + R"(, "system": {"ansiCodePage": 65001}})");
  EXPECT_EQ(utf8.description.features.at("Caf\xc3\xa9"),
            "\xe2\x82\xac"
            "5");
  EXPECT_EQ(utf8.description.customData, "x\xc3\xbfy");
  // Bytes as written do not depend on the code page.
  EXPECT_EQ(utf8.description.commands.jobEnd[1].bytes, std::string("\0\xff\x80", 3));
}

TEST(JobFile, PageCallsOfEachKind) {
  const JobSpec job = Job(R"({"pages": [{"calls": [
      {"call": "Escape", "escape": 4122, "input": "0a 06\t00\n00",
       "outputSize": 8, "outputFill": 255},
      {"call": "Escape", "escape": 8},
      {"call": "Callback", "callback": 17, "params": [3, 4294967295]},
      {"call": "HalftonePattern", "width": 16, "height": 16, "count": 3},
      {"call": "SendFontCmd", "template": "\u001b(s#V", "height": -12, "width": 7}]}, {}]})");
  ASSERT_EQ(job.pages.size(), 2u);
  const auto& calls = job.pages[0].calls;
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, PageCall::Kind::Escape);
  EXPECT_EQ(calls[0].escape, 4122u);
  // Spaces, tabs and line breaks between the hex digits are skipped, so eight digits give four
  // bytes.
  EXPECT_EQ(calls[0].input, (Bytes{0x0a, 0x06, 0x00, 0x00}));
  EXPECT_EQ(calls[0].outputSize, 8u);
  // The largest fill accepted; the FillOutOfRange case shows 256 being refused.
  EXPECT_EQ(calls[0].outputFill, 255);
  EXPECT_FALSE(calls[1].input);  // no buffers unless given
  EXPECT_FALSE(calls[1].outputSize);
  EXPECT_EQ(calls[2].kind, PageCall::Kind::Callback);
  // Parameters cover the whole unsigned 32-bit range: 4294967295 arrives as 0xFFFFFFFF, neither
  // clipped nor made negative.
  EXPECT_EQ(calls[2].params, (std::vector<DWORD>{3, 0xFFFFFFFF}));
  EXPECT_EQ(calls[3].kind, PageCall::Kind::HalftonePattern);
  EXPECT_EQ(calls[3].count, 3u);
  EXPECT_EQ(calls[4].kind, PageCall::Kind::SendFontCmd);
  EXPECT_EQ(calls[4].fontTemplate, "\x1b(s#V");
  // The height keeps its sign.
  EXPECT_EQ(calls[4].fontHeight, -12);
  // A page without a "calls" key is a page with no calls, not an error.
  EXPECT_TRUE(job.pages[1].calls.empty());
}

TEST(JobFile, Colours) {
  struct Case {
    // Held as JSON so that one table can mix strings and numbers.
    nlohmann::json value;
    DWORD expected;
  };
  // A string is written red, green, blue, but the result holds red in its lowest byte: "#102030"
  // becomes 0x00302010. A number is taken as it stands, with no bytes swapped. Hex digits may be
  // in either case.
  const Case good[] = {
      {"#102030", 0x00302010}, {"#FFfF00", 0x0000FFFF}, {0x00ABCDEF, 0x00ABCDEF}, {0, 0}};
  for (const auto& c : good) {
    EXPECT_EQ(ParseColour(c.value, "job.json", "colour"), c.expected) << c.value;
  }
  // The strings fail for a wrong number of digits, a missing # or a digit that is not hex.
  // 0x01000000 is the first number that no longer fits in 24 bits; after it come a negative
  // number, a fraction and values of the wrong type.
  const nlohmann::json bad[] = {"#12345", "102030", "#12345g", "#1020304", 0x01000000,
                                -1,       1.5,      true,      nullptr};
  for (const auto& value : bad) {
    EXPECT_THROW(ParseColour(value, "job.json", "colour"), JobFileError) << value;
  }
}

TEST(JobFile, SubmissionTimes) {
  struct Case {
    const char* text;
    // SYSTEMTIME puts the day of the week between month and day, counted from Sunday as 0. The job
    // does not give it, so the reader has to work it out: 5 March 2007 was a Monday, hence 1.
    SYSTEMTIME expected;
  };
  // A fraction is read as decimal digits and cut to milliseconds, not rounded: .5 gives 500, and
  // .1239 gives 123. The second row also shows 29 February accepted in a leap year, where the
  // NotLeapYear case refuses it.
  const Case cases[] = {
      {"2007-03-05T09:30:07Z", {2007, 3, 1, 5, 9, 30, 7, 0}},
      {"2024-02-29T23:59:59.5Z", {2024, 2, 4, 29, 23, 59, 59, 500}},
      {"2000-01-01T00:00:00.1239Z", {2000, 1, 6, 1, 0, 0, 0, 123}},
  };
  for (const auto& c : cases) {
    const SYSTEMTIME t =
        Job(std::string(R"({"job": {"submitted": ")") + c.text + "\"}}").environment.job.submitted;
    // SYSTEMTIME has no comparison of its own; as vectors, the two times can be compared and
    // printed when they differ.
    const auto fields = [](const SYSTEMTIME& s) {
      return std::vector<int>{s.wYear, s.wMonth,  s.wDayOfWeek, s.wDay,
                              s.wHour, s.wMinute, s.wSecond,    s.wMilliseconds};
    };
    EXPECT_EQ(fields(t), fields(c.expected)) << c.text;
  }
}

TEST(JobFile, PrinterAndRegistryValues) {
  const JobSpec job = Job(R"({
    "system": {"uuids": ["{12345678-1234-1234-1234-1234567890AB}"]},
    "printer": {"data": {"Words": {"dwords": [1, 258]}, "Name": {"text": "A\u00e9"},
                         "Blob": {"binary": "de ad"}}},
    "registry": {"HKEY_CURRENT_USER\\Software\\VQ": {
      "Counter": {"dword": 16909060}, "Wide": {"sz": "\u20ac"},
      "Narrow": {"sz8": "\u00e9t\u00e9", "size": 6}, "Raw": {"binary": ""}}}
  })");
  // The braces are dropped and the letters keep their case.
  EXPECT_EQ(job.environment.system.uuids,
            (std::vector<std::string>{"12345678-1234-1234-1234-1234567890AB"}));
  const ValueMap& data = job.environment.printer.data;
  // A list of dwords is stored as binary data, each number with its low byte first: 258 is 0x0102
  // and becomes 2, 1, 0, 0.
  EXPECT_EQ(data.at("Words").type, REG_BINARY);
  EXPECT_EQ(data.at("Words").data, (Bytes{1, 0, 0, 0, 2, 1, 0, 0}));
  EXPECT_EQ(data.at("Name").type, REG_SZ);
  // Text is stored as two-byte units, low byte first, and the closing NUL is part of the data: two
  // characters take six bytes.
  EXPECT_EQ(data.at("Name").data, (Bytes{'A', 0, 0xE9, 0, 0, 0}));
  EXPECT_EQ(data.at("Blob").data, (Bytes{0xDE, 0xAD}));

  // The job wrote this key with capitals; finding it in lower case shows that key lookup ignores
  // case.
  const ValueMap& values = job.environment.registry.at("hkey_current_user\\software\\vq");
  EXPECT_EQ(values.at("Counter").type, REG_DWORD);
  // 16909060 is 0x01020304, so the bytes come out as 4, 3, 2, 1.
  EXPECT_EQ(values.at("Counter").data, (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(values.at("Wide").data, (Bytes{0xAC, 0x20, 0, 0}));
  EXPECT_FALSE(values.at("Wide").narrowText);
  EXPECT_EQ(values.at("Narrow").type, REG_SZ);
  EXPECT_TRUE(values.at("Narrow").narrowText);
  // The text takes one byte per character in code page 1252, and NULs fill it up to the given
  // size: three characters and three NULs make six bytes.
  EXPECT_EQ(values.at("Narrow").data, BytesOf(std::string("\xe9t\xe9\0\0\0", 6)));
  EXPECT_EQ(values.at("Raw").type, REG_BINARY);
  // Empty hex text is a valid value that holds no bytes.
  EXPECT_TRUE(values.at("Raw").data.empty());
}

TEST(JobFile, RegistrySectionMergesOverTheDefault) {
  const Environment defaults = Environment::Default();
  // The two assertions guard the begin() calls that follow them, which may not be dereferenced on
  // an empty map.
  ASSERT_FALSE(defaults.registry.empty());
  // These names refer into `defaults`, which therefore has to stay alive and unchanged to the end
  // of the test.
  const auto& [someKey, someValues] = *defaults.registry.begin();
  ASSERT_FALSE(someValues.empty());
  const std::string someName = someValues.begin()->first;

  nlohmann::json document;
  // Gives one existing value new contents and leaves its neighbours unnamed, so a merge that
  // replaced whole keys would lose them.
  document["registry"][someKey][someName] = {{"dword", 7}};
  // An empty object still creates the key, with no values in it; it accounts for the one extra key
  // counted below.
  document["registry"]["HKEY_LOCAL_MACHINE\\SOFTWARE\\New"] = nlohmann::json::object();
  const JobSpec job = ParseJob(document, "job.json", ".");

  const auto& registry = job.environment.registry;
  EXPECT_EQ(registry.size(), defaults.registry.size() + 1);
  EXPECT_EQ(registry.at(someKey).size(), someValues.size());
  EXPECT_EQ(registry.at(someKey).at(someName).data, (Bytes{7, 0, 0, 0}));
  EXPECT_TRUE(registry.at("HKEY_LOCAL_MACHINE\\SOFTWARE\\New").empty());
  for (const auto& [key, values] : defaults.registry) {
    for (const auto& [name, value] : values) {
      // The overwritten value was checked above. Every other default must still be there with its
      // old data; at() throws if a key or value has gone, which fails the test.
      if (key == someKey && name == someName) continue;
      EXPECT_EQ(registry.at(key).at(name).data, value.data) << key << "\\" << name;
    }
  }
}

// Equal counts, and each entry of `a` found in `b`, together mean that neither side has extras. A
// failed ASSERT leaves only this helper: the calling test carries on, already marked as failed.
void ExpectSameRegistry(const Environment& a, const Environment& b) {
  ASSERT_EQ(a.registry.size(), b.registry.size());
  for (const auto& [key, values] : a.registry) {
    // Checked before at(), so a missing key is reported by name and not as an exception.
    ASSERT_TRUE(b.registry.count(key)) << key;
    const ValueMap& other = b.registry.at(key);
    ASSERT_EQ(values.size(), other.size()) << key;
    for (const auto& [name, value] : values) {
      ASSERT_TRUE(other.count(name)) << key << "\\" << name;
      const StoredValue& o = other.at(name);
      EXPECT_EQ(value.type, o.type) << key << "\\" << name;
      EXPECT_EQ(value.data, o.data) << key << "\\" << name;
      EXPECT_EQ(value.narrowText, o.narrowText) << key << "\\" << name;
    }
  }
}

// The default registry plus one key with the value forms the JSON section can express and one key
// without values. Two tests write it out and read it back.
Environment MachineWithEveryValueKind() {
  Environment machine = Environment::Default();
  ValueMap& values = machine.registry["HKEY_CURRENT_USER\\Software\\VQ\\Jobs"];
  // The top bit is set, 0x8000002A, so a number treated as signed on the way out or back would
  // show.
  values["Counter"] = {REG_DWORD, {0x2A, 0, 0, 0x80}, false};
  values["Owner"] = {REG_SZ, {'J', 0, 0xAC, 0x20, 0, 0}, false};
  // Two characters and four NULs in a size of six. The literal is split so that the 8 is not read
  // as part of the hex escape.
  values["Code"] = {REG_SZ,
                    BytesOf(std::string("\xe9"
                                        "8\0\0\0\0",
                                        6)),
                    true};
  values["Full"] = {REG_SZ, BytesOf("ABCD"), true};  // the text fills its size: no NUL
  values["State"] = {REG_BINARY, {0x00, 0xFF, 0x10}, false};
  values[""] = {REG_BINARY, {}, false};
  // Indexing the map is enough to create the key, with no values in it.
  machine.registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\VQ\\Empty"];
  return machine;
}

TEST(JobFile, RegistryRoundTrip) {
  const Environment machine = MachineWithEveryValueKind();
  const nlohmann::json section = RegistryToJson(machine);
  // The padding NULs are dropped from the text and the full length goes into "size", from which
  // reading restores them. The character é leaves code page 1252 and is written as UTF-8.
  EXPECT_EQ(section["HKEY_CURRENT_USER\\Software\\VQ\\Jobs"]["Code"],
            (nlohmann::json{{"sz8", "\u00e98"}, {"size", 6}}));
  EXPECT_EQ(section["HKEY_CURRENT_USER\\Software\\VQ\\Jobs"]["Counter"],
            (nlohmann::json{{"dword", 0x8000002Au}}));
  EXPECT_EQ(section["HKEY_CURRENT_USER\\Software\\VQ\\Jobs"]["State"],
            (nlohmann::json{{"binary", "00ff10"}}));

  // The section is read over the default registry. It holds all the default keys as well as the
  // added ones, so the result must equal the machine it came from.
  const JobSpec job = ParseJob(nlohmann::json{{"registry", section}}, "registry.json", ".");
  ExpectSameRegistry(machine, job.environment);
}

TEST(JobFile, RegistryFileIsAJobFileFragment) {
  const TempDir dir;
  const Environment machine = MachineWithEveryValueKind();
  const std::string path = (dir.path() / "registry.json").string();
  WriteRegistryFile(machine, path);
  WriteRegistryFile(machine, path);  // replaces the file it wrote before
  // The file is read as an ordinary job: the sections it lacks take their defaults, and only the
  // registry is compared.
  ExpectSameRegistry(machine, LoadJobFile(path).environment);
  // One entry after two writes: the second replaced the first, and no helper file was left in the
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(JobFile, RegistryValuesTheFormCannotHoldAreRefused) {
  Environment machine = Environment::Default();
  // The section has no form for a list of strings, so writing it has to fail instead of dropping
  // or changing the value.
  machine.registry["HKEY_CURRENT_USER\\X"]["List"] = {REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}, false};
  EXPECT_THROW(RegistryToJson(machine), std::runtime_error);
  // Takes the place of the value above, so only this one can cause the second refusal: a REG_DWORD
  // needs four bytes and has two.
  machine.registry["HKEY_CURRENT_USER\\X"]["List"] = {REG_DWORD, {1, 2}, false};
  EXPECT_THROW(RegistryToJson(machine), std::runtime_error);
}

TEST(JobFile, PrivateDevmodeFieldsKeepTheirOrder) {
  const JobSpec job = Job(R"({"devmode": {"private": {
      "watermarkText": "Draft", "1880": -1, "manualDuplexDialogValues": [1, 2, 3],
      "0042": 4294967295}}})");
  // The fields must come in the order of the document. Sorted by key, "0042" would come first
  // instead of last.
  const auto& fields = job.devmode.privateFields;
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "watermarkText");
  EXPECT_EQ(fields[0].kind, PrivateField::Kind::Text);
  EXPECT_EQ(fields[0].text, "Draft");
  EXPECT_FALSE(fields[0].offset);
  // A key made of decimal digits is a byte offset; other keys are field names and leave the offset
  // unset.
  EXPECT_EQ(fields[1].offset, 1880u);
  EXPECT_EQ(fields[1].integer, -1);
  EXPECT_EQ(fields[2].kind, PrivateField::Kind::Array);
  EXPECT_EQ(fields[2].values, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(fields[3].name, "0042");
  // Leading zeros do not make the number octal: "0042" is offset 42, while the name keeps its
  // spelling.
  EXPECT_EQ(fields[3].offset, 42u);
  // Stays positive where the second field holds -1, so the integer has to be wider than 32 bits to
  // tell the two apart.
  EXPECT_EQ(fields[3].integer, 0xFFFFFFFF);
}

TEST(JobFile, PrivateRecordFromHexOrFromAFileBesideTheJob) {
  // The same key takes either the record itself as hex digits, with white space allowed between
  // them, or the name of a file that holds it.
  EXPECT_EQ(Job(R"({"devmode": {"privateRecord": "60 17 00 00\n 51 56"}})").devmode.privateRecord,
            (Bytes{0x60, 0x17, 0x00, 0x00, 0x51, 0x56}));

  const TempDir dir;
  fs::create_directory(dir.path() / "records");
  // The length is given because the record contains NULs, which would otherwise cut it to two
  // bytes.
  dir.Write("records/saved.bin", std::string("\x60\x17\0\0\xff", 5));
  dir.Write("job.json", R"({"devmode": {"privateRecord": "records/saved.bin"}})");
  // The file name is looked up from the folder of the job file, not from the folder the tests run
  // in.
  EXPECT_EQ(LoadJobFile((dir.path() / "job.json").string()).devmode.privateRecord,
            (Bytes{0x60, 0x17, 0x00, 0x00, 0xFF}));
}

TEST(JobFile, DriverFilesFolderIsRelativeToTheJobFile) {
  const TempDir dir;
  fs::create_directory(dir.path() / "driver");
  dir.Write("job.json", R"({"driver": {"files": "driver", "strings": {"1031": {"174": "Text"}},
                                       "versions": {"QRNREN.DLL": "6.1.7600.16385"}}})");
  const JobSpec job = LoadJobFile((dir.path() / "job.json").string());
  const auto& driver = job.environment.driver;
  ASSERT_TRUE(driver.filesFolder);
  // Once made absolute, the path no longer depends on the working folder of the process.
  EXPECT_TRUE(fs::path(*driver.filesFolder).is_absolute());
  // Compares the folders themselves and not their spelling, so a symbolic link on the way to the
  // temporary folder makes no difference.
  EXPECT_TRUE(fs::equivalent(*driver.filesFolder, dir.path() / "driver"));
  EXPECT_EQ(driver.strings.size(), 1u);  // the given tables replace the default ones
  // The JSON keys are strings of decimal digits and become numbers in the table: language 1031,
  // string 174.
  EXPECT_EQ(driver.strings.at(1031).at(174), "Text");
  EXPECT_EQ(driver.versions.size(), 1u);
  // Given in capitals and found in lower case, so the case of a file name does not matter here.
  EXPECT_EQ(driver.versions.at("qrnren.dll"), "6.1.7600.16385");
}

// 0 when parsing `text` fails with a message that holds `fault`, 1 when it is accepted, 2
// for another message.
int ParseExpectingFault(const std::string& text, const std::string& fault,
                        const std::string& base = ".") {
  // Only a JobFileError counts as a refusal. Another exception, such as std::bad_alloc when memory
  // runs out, goes on to the caller.
  try {
    Job(text, base);
  } catch (const JobFileError& e) {
    if (std::string(e.what()).find(fault) != std::string::npos) return 0;
    // The caller gets only a number back, so the unexpected message is printed here or it would be
    // lost.
    std::fprintf(stderr, "refused with: %s\n", e.what());
    return 2;
  }
  return 1;
}

// Each job is short to write but would need far more memory or stack if its sizes were believed.
// The parser therefore has to refuse it before allocating or recursing that far, and with its own
// message.
TEST(JobFile, HostileJobsAreRefusedWithinAMemoryBound) {
  std::string escapes;
  // Together the hundred outputs ask for 6400 MB. The first is exactly 64 MB, so the second
  // already passes the job's bound.
  for (int i = 0; i < 100; ++i) {
    escapes += std::string(i == 0 ? "" : ", ") +
               R"({"call": "Escape", "escape": 4096, "outputSize": 67108864})";
  }
  struct Case {
    const char* name;
    std::string text;
    const char* fault;
  };
  // The image alone would take 32768 x 32768 x 4 bytes, or 4 GB, well over the limit the parser
  // runs under, so its size must be checked before its pixels get memory.
  const Case cases[] = {
      {"a 32768 x 32768 inline image without rows",
       R"({"pages": [{"calls": [{"call": "CopyBits", "source":
             {"width": 32768, "height": 32768, "format": "32bpp", "rows": []}}]}]})",
       "is larger than the 256 MB an image may hold"},
      {"nesting 30,000 deep", std::string(30000, '[') + std::string(30000, ']'),
       "nested more than 1000 levels deep"},
      {"nesting 100,000 deep in an object each",
       [] {
         std::string text;
         for (int i = 0; i < 100000; ++i) text += "{\"k\": ";
         // As many braces are closed as were opened, so the text is well-formed JSON and a syntax
         // error cannot stand in for the depth check.
         return text + "1" + std::string(100000, '}');
       }(),
       "nested more than 1000 levels deep"},
      {"100 escapes of 64 MB each", R"({"pages": [{"calls": [)" + escapes + "]}]}",
       "the job's escapes hold more than 64 MB"},
  };
  for (const Case& c : cases) {
    // Zero means refused with the expected message; being accepted or refused for another reason
    // gives a different number and fails the case.
    EXPECT_EQ(vq::test::RunWithMemoryLimit(vq::test::kGigabyte,
                                           [&] { return ParseExpectingFault(c.text, c.fault); }),
              0)
        << c.name;
  }
}

TEST(JobFile, FilesAJobNamesAreRegularFilesOfBoundedSize) {
  const TempDir dir;
  // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
  // here. The reader has to look at the file's type before it opens it that way.
  ASSERT_EQ(mkfifo((dir.path() / "pipe.png").c_str(), 0600), 0);
  // Past the limit without a byte written: the size alone refuses it.
  {
    // Only creates the empty file: the temporary stream is closed at once, and the next line can
    // then set the size.
    std::ofstream(dir.path() / "huge.png", std::ios::binary);
    // 300 shifted by 20 bits is 300 MB, above the limit of 256 MB. Starting from off_t keeps the
    // shift in that type.
    ASSERT_EQ(truncate((dir.path() / "huge.png").c_str(), off_t{300} << 20), 0);
  }
  struct Case {
    const char* file;
    const char* fault;
  };
  // The errors repeat the name as the job gives it, without the folder it was found in. The last
  // row names the folder itself, which exists but is not a regular file.
  const Case cases[] = {
      {"pipe.png", "cannot read pipe.png: it is not a regular file"},
      {"huge.png", "cannot read huge.png: it is larger than 256 MB"},
      {".", "cannot read .: it is not a regular file"},
  };
  for (const Case& c : cases) {
    // The file name goes into the JSON text as it is, so names in the table may not contain quotes
    // or backslashes.
    const std::string text =
        std::string(R"({"pages": [{"calls": [{"call": "CopyBits", "source": {"file": ")") + c.file +
        R"("}}]}]})";
    // A FIFO must not be waited on: the child is stopped if it waits.
    EXPECT_EQ(vq::test::RunWithMemoryLimit(vq::test::kGigabyte,
                                           [&] {
                                             // Set inside the function that runs in the child, so
                                             // the signal ends the child and not the test program.
                                             // Thirty seconds leave ample time for a parse that
                                             // does not wait.
                                             alarm(30);
                                             return ParseExpectingFault(text, c.fault,
                                                                        dir.path().string());
                                           }),
              0)
        << c.file;
  }
}

}  // namespace
}  // namespace vq::host
