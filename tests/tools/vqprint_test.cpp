// The command line a user meets: usage errors, version and help, files that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "input/PdfFixture.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Files of the running test alone: ctest runs the tests side by side, and other builds' tests
// may run at the same time on the machine, so the process id is part of the name.
std::string Scratch() {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return testing::TempDir() + "vqprint_test_" + std::to_string(getpid()) + "_" + name + "_";
}

// Runs vqprint with `arguments` (shell words) and captures what it printed.
Outcome RunVqprint(const std::string& arguments) {
  const std::string out = Scratch() + "stdout";
  const std::string err = Scratch() + "stderr";
  const std::string command = std::string(VQ_VQPRINT) + " " + arguments + " >" + out + " 2>" + err;
  const int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = ReadText(out);
  outcome.err = ReadText(err);
  return outcome;
}

std::string WriteStream(const std::string& name, const std::string& bytes) {
  const std::string path = Scratch() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

struct CliCase {
  const char* name;
  // "{dir}" stands for a directory, "{stream}" for a small stream, "{job}" for a job file
  std::string arguments;
  int status;
  std::string out;        // exactly
  std::string errPrefix;  // what standard error starts with
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class Cli : public testing::TestWithParam<CliCase> {};

TEST_P(Cli, ExitsAndReports) {
  const CliCase& c = GetParam();
  const std::string dir = Scratch() + "dir";
  mkdir(dir.c_str(), 0700);
  const std::string stream = WriteStream("stream.prn", std::string("\x0c\x1b*b3W\x01\x02\x03", 9));
  const std::string job = std::string(VQ_TEST_SOURCE_DIR) + "/jobs/default.json";
  std::string arguments = c.arguments;
  std::string errPrefix = c.errPrefix;
  for (const auto& [token, value] :
       {std::pair{"{dir}", dir}, std::pair{"{stream}", stream}, std::pair{"{job}", job}}) {
    for (std::string* text : {&arguments, &errPrefix}) {
      for (size_t at; (at = text->find(token)) != std::string::npos;) {
        text->replace(at, std::string(token).size(), value);
      }
    }
  }
  const Outcome outcome = RunVqprint(arguments);
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_EQ(outcome.err.substr(0, errPrefix.size()), errPrefix);
}

const CliCase kCliCases[] = {
    {"NoCommand", "", 2, "", "vqprint: a command is required\n"},
    {"UnknownCommand", "frobnicate", 2, "",
     "vqprint: there is no command \"frobnicate\"; the commands are run, demo, dump, devmode, "
     "settings, ppd, print, help\n"},
    {"UnknownArgument", "dump {stream} extra", 2, "",
     "vqprint: the following argument was not expected: extra\n"
     "Run 'vqprint dump --help' for the usage.\n"},
    {"MissingOption", "demo", 2, "", "vqprint: --output is required\n"},
    {"HelpForNoCommand", "help nope", 2, "", "vqprint: help: no command \"nope\"\n"},
    {"HelpForNoSubcommand", "help devmode nope", 2, "",
     "vqprint: help: no command \"devmode nope\"\n"},
    // A directory or a missing file is an error with its reason, never an empty listing.
    {"DumpDirectory", "dump {dir}", 1, "", "vqprint: cannot read {dir}: Is a directory\n"},
    {"DumpMissingFile", "dump {dir}/x.prn", 1, "",
     "vqprint: cannot read {dir}/x.prn: No such file or directory\n"},
    {"ShowDirectoryAsRecord", "devmode show {dir}", 1, "",
     "vqprint: cannot read {dir}: Is a directory\n"},
    // Two outputs in one file, or an output over the job, would lose data: refused.
    {"OutputIsTrace", "run {job} -o {dir}/a.prn --trace {dir}/./a.prn", 2, "",
     "vqprint: -o and --trace name the same file {dir}/a.prn; "},
    {"OutputIsRegistry", "run {job} -o {dir}/a.prn --registry-out {dir}/a.prn", 2, "",
     "vqprint: -o and --registry-out name the same file {dir}/a.prn; "},
    {"TraceIsRegistry", "run {job} -o {dir}/a.prn --trace {dir}/t --registry-out {dir}/t", 2, "",
     "vqprint: --trace and --registry-out name the same file {dir}/t; "},
    {"OutputIsJob", "run {job} -o {job}", 2, "", "vqprint: -o {job} names the job file; "},
    {"PublicNotJson", "devmode default --public '{bad' -o {dir}/x.dm", 2, "",
     "vqprint: --public is not JSON: 'b' at character 2 does not belong there"},
    {"PublicCutShort", "devmode default --public '{\"dmColor\": 1' -o {dir}/x.dm", 2, "",
     "vqprint: --public is not JSON: it ends before its object, array or string is closed\n"},
    {"DumpWithOffsetsAndData", "dump --offsets --data --data-bytes 2 {stream}", 0,
     "       0  CTRL  FF                    form feed\n"
     "       1  PCL   ESC*b3W               transfer raster row, method 0 (unencoded), 3 bytes: "
     "01 02 ...\n",
     ""},
    // A byte count is decimal: "-1" or one past the number's range is not taken as "all", and
    // a leading zero does not make it octal.
    {"DataBytesNegative", "dump --data --data-bytes -1 {stream}", 2, "",
     "vqprint: --data-bytes: must be a count from 0 to 999999999 in decimal digits, not \"-1\"\n"
     "Run 'vqprint dump --help' for the usage.\n"},
    {"DataBytesTooLarge", "dump --data --data-bytes 18446744073709551616 {stream}", 2, "",
     "vqprint: --data-bytes: must be a count from 0 to 999999999 in decimal digits, not "},
    {"DataBytesHex", "dump --data --data-bytes 0x2 {stream}", 2, "",
     "vqprint: --data-bytes: must be a count from 0 to 999999999 in decimal digits, not "},
    {"DataBytesLeadingZero", "dump --data --data-bytes 09 {stream}", 0,
     "CTRL  FF                    form feed\n"
     "PCL   ESC*b3W               transfer raster row, method 0 (unencoded), 3 bytes: 01 02 03\n",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Vqprint, Cli, testing::ValuesIn(kCliCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Vqprint, VersionIsTheProjectVersion) {
  const Outcome outcome = RunVqprint("--version");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(std::regex_match(outcome.out, std::regex("vqprint [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << outcome.out;
}

// `help COMMAND` shows what `COMMAND --help` shows.
TEST(Vqprint, HelpCommandIsCommandHelp) {
  for (const std::string command : {"run", "dump", "devmode", "devmode show"}) {
    const Outcome help = RunVqprint("help " + command);
    const Outcome flag = RunVqprint(command + " --help");
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(flag.status, 0) << command;
    EXPECT_EQ(help.out, flag.out) << command;
    EXPECT_NE(help.out.find("Usage: vqprint " + command), std::string::npos) << help.out;
  }
  EXPECT_EQ(RunVqprint("help").out, RunVqprint("--help").out);
}

TEST(Vqprint, RunReportsBytesAndPagesOnStandardError) {
  const std::string output = Scratch() + "default.prn";
  const Outcome outcome =
      RunVqprint(std::string("run ") + VQ_TEST_SOURCE_DIR + "/jobs/default.json -o " + output);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  struct stat written {};
  ASSERT_EQ(stat(output.c_str(), &written), 0);
  EXPECT_EQ(outcome.err, "vqprint: wrote " + output + " (" + std::to_string(written.st_size) +
                             " bytes, 1 page)\n");
}

// The names in a directory, to see that a failed run left neither outputs nor temporary files.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An output that cannot be written fails the run, and none of the others appears either.
TEST(Vqprint, FailedRunLeavesNothingBehind) {
  const std::string job = std::string(VQ_TEST_SOURCE_DIR) + "/jobs/default.json";
  for (const std::string failing : {"--trace", "--registry-out"}) {
    const std::string dir = Scratch() + failing.substr(2);
    std::filesystem::create_directories(dir);
    const std::string other = failing == "--trace" ? "--registry-out" : "--trace";
    const Outcome outcome = RunVqprint("run " + job + " -o " + dir + "/out.prn " + other + " " +
                                       dir + "/other " + failing + " " + dir + "/missing/file");
    EXPECT_EQ(outcome.status, 1) << failing;
    EXPECT_EQ(outcome.err,
              "vqprint: cannot write " + dir + "/missing/file: No such file or directory\n");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{}) << failing;
  }
}

std::string WriteJob(const std::string& name, const std::string& text) {
  return WriteStream(name, text);
}

// A font face the machine lacks is substituted, and the user hears so on standard error.
TEST(Vqprint, AnUnknownFaceIsReportedWithTheFaceUsed) {
  const std::string job = WriteJob("unknown-face.json", R"({"pages": [{"calls": [
      {"call": "TextOut", "text": "one", "font": {"face": "No Such Face", "height": 60},
       "origin": [100, 200]}]}]})");
  const Outcome outcome = RunVqprint("run " + job + " -o " + Scratch() + "unknown-face.prn");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("vqprint: warning: the font face \"No Such Face\" is not on this "
                             "machine; \"DejaVu Sans\" prints in its place\n"),
            std::string::npos)
      << outcome.err;
}

// A job's pages are read as they are played: a fault in a later page still names its key,
// fails the run and leaves no output, though the pages before it were played.
TEST(Vqprint, AFaultyLaterPageFailsTheRunWithNothingBehind) {
  const std::string dir = Scratch() + "later-page";
  std::filesystem::create_directories(dir);
  const std::string job = WriteJob("later-page.json", R"({"pages": [
      {"calls": [{"call": "FillPath", "path": "M100 100 H600 V400 H100 Z", "brush": "#808080"}]},
      {"calls": [{"call": "FillPath", "path": "M100 100 H600", "brush": "#80808"}]}]})");
  const Outcome outcome = RunVqprint("run " + job + " -o " + dir + "/out.prn");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("pages[1].calls[0].brush"), std::string::npos) << outcome.err;
  EXPECT_EQ(Entries(dir), std::vector<std::string>{});
}

// A stored record must be one of the plug-in's own: refused, naming the job and the key, when
// it is anything else.
TEST(Vqprint, StoredRecordThatIsNoDevmodeIsRefused) {
  std::string record(5984, '\0');
  const auto put = [&](size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<char>(value >> (8 * i));
  };
  put(0, 5984);
  put(4, 0x56515549);
  const auto changed = [&](size_t at, std::uint32_t value) {
    std::string copy = record;
    for (int i = 0; i < 4; ++i) copy[at + i] = static_cast<char>(value >> (8 * i));
    return copy;
  };
  const struct {
    const char* name;
    std::string bytes;
    std::string what;
  } kCases[] = {
      {"TwoBytes",
       "\x1b"
       "E",
       "2 bytes, the plug-in's record has 5984"},
      {"PrintStream", std::string(5984, '\x1b'),
       "its header gives a size of 454761243 bytes, the record has 5984"},
      {"HeaderSize", changed(0, 5980),
       "its header gives a size of 5980 bytes, the record has 5984"},
      {"Signature", changed(4, 0x12345678),
       "its signature is 0x12345678, the plug-in's is 0x56515549"},
  };
  for (const auto& c : kCases) {
    const std::string recordPath = WriteStream(std::string(c.name) + ".dm", c.bytes);
    const std::string job = WriteJob(std::string(c.name) + ".json",
                                     "{\"devmode\": {\"privateRecord\": \"" + recordPath + "\"}}");
    const std::string output = Scratch() + c.name + ".prn";
    const Outcome outcome = RunVqprint("run " + job + " -o " + output);
    EXPECT_EQ(outcome.status, 2) << c.name;
    EXPECT_EQ(outcome.err,
              "vqprint: " + job +
                  ": devmode.privateRecord: not a private devmode of the plug-in: " + c.what + "\n")
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
  }
}

// Every feature or option the plug-in would pass over without a word is named on standard
// error; the run still goes on.
TEST(Vqprint, UnknownFeaturesAndOptionsAreWarnedOf) {
  const struct {
    const char* name;
    const char* features;
    std::string warnings;
  } kCases[] = {
      {"KnownEverywhere",
       R"("VQColorMode": "COLOR_MODE", "DuplexUnit": "installed", "PaperSize": "A4",
          "Stapling": "TOPLEFT", "Memory": "64MB")",
       ""},
      {"MisspeltFeature", R"("VQJobAccountng": "VQJOBACCT_JOBACNT")",
       "vqprint: warning: description.features[\"VQJobAccountng\"]: no feature of this name is "
       "read by the plug-in or defined by the printer description; it changes nothing\n"},
      // The colour mode is an option of the printer description, which the devmode selects.
      {"UnofferedDescriptionOption", R"("VQColorMode": "COLOUR_MODE")",
       "vqprint: warning: option VQColorMode: COLOUR_MODE is not offered; using COLOR_MODE\n"},
      // Keyword tables are looked up letter case included.
      {"TableOptionInLowerCase", R"("VQPDLType": "pdl_pcl5")",
       "vqprint: warning: description.features[\"VQPDLType\"]: the plug-in does not know the "
       "option \"pdl_pcl5\" (it knows INVALID_PDL, PDL_PCL5, PDL_PCL6, PDL_PS, PDL_PCL3, in this "
       "letter case)\n"},
      {"UnknownSwitchOption", R"("TextAsBlack": "YES")",
       "vqprint: warning: description.features[\"TextAsBlack\"]: the plug-in does not know the "
       "option \"YES\" (it knows TRUE, FALSE)\n"},
  };
  for (const auto& c : kCases) {
    const std::string job =
        WriteJob(std::string(c.name) + ".json",
                 std::string("{\"description\": {\"features\": {") + c.features + "}}}");
    const std::string output = Scratch() + c.name + ".prn";
    const Outcome outcome = RunVqprint("run " + job + " -o " + output);
    EXPECT_EQ(outcome.status, 0) << c.name << outcome.err;
    EXPECT_EQ(outcome.err.substr(0, c.warnings.size()), c.warnings) << c.name;
    EXPECT_EQ(outcome.err.find("warning", c.warnings.size()), std::string::npos) << outcome.err;
  }
}

// A feature a colour-tag block of the custom data names is the plug-in's too.
TEST(Vqprint, ColourTagFeaturesAreKnown) {
  const std::string job = WriteJob("tags.json",
                                   R"({"description": {"features": {"SF_TEXT_COLOR": "ON"},
                   "customData": "[SF_TEXT_COLOR]ON]xx[/SF]"}})");
  const Outcome outcome = RunVqprint("run " + job + " -o " + Scratch() + "tags.prn");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err.find("warning"), std::string::npos) << outcome.err;
}

// What `devmode show` prints goes back into a job as its private fields; the job runs with
// them (a float field and a text changed here to see them arrive).
TEST(Vqprint, ShownRecordGoesBackIntoAJob) {
  const std::string record = Scratch() + "user.dm";
  ASSERT_EQ(RunVqprint("devmode default -o " + record).status, 0);
  const Outcome shown = RunVqprint("devmode show " + record);
  ASSERT_EQ(shown.status, 0) << shown.err;
  auto fields = nlohmann::ordered_json::parse(shown.out);
  ASSERT_EQ(fields["pin"], "(hidden)");
  ASSERT_TRUE(fields["1816"].is_number_float());
  fields["1816"] = 0.75;
  fields["watermarkText"] = "DRAFT";

  const std::string job =
      WriteJob("shown.json", nlohmann::ordered_json{{"devmode", {{"private", fields}}}}.dump());
  const Outcome settings = RunVqprint("settings " + job);
  ASSERT_EQ(settings.status, 0) << settings.err;
  const auto ran = nlohmann::ordered_json::parse(settings.out)["devmode"]["private"];
  ASSERT_EQ(ran.size(), fields.size());
  EXPECT_EQ(ran["1816"], (nlohmann::ordered_json{{"offset", 1816}, {"value", 0.75}}));
  EXPECT_EQ(ran["watermarkText"]["value"], "DRAFT");
  EXPECT_EQ(ran["pin"]["value"], "(hidden)");
  EXPECT_EQ(ran["dwSignature"], (nlohmann::ordered_json{{"offset", 4}, {"value", 0x56515549}}));
}

// A fractional number fits a float field only.
TEST(Vqprint, FractionalNumberNeedsAFloatField) {
  const std::string job =
      WriteJob("fraction.json", R"({"devmode": {"private": {"1816": 0.5, "copies": 1.5}}})");
  const Outcome outcome = RunVqprint("run " + job + " -o " + Scratch() + "fraction.prn");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "vqprint: " + job + ": devmode.private.copies: this field holds whole numbers\n");
}

}  // namespace

// A user name far longer than a PJL piece: the private job is still held, each line of the job's
// header ended before the hold lines start.
TEST(Vqprint, ALongUserNameCannotReleaseAPrivateJob) {
  auto job = nlohmann::ordered_json::parse(
      ReadText(std::string(VQ_TEST_SOURCE_DIR) + "/jobs/retention-and-usage.json"));
  job["job"]["user"] = std::string(1200, 'u');
  const std::string path = WriteStream("private.json", job.dump());
  const std::string output = Scratch() + "private.prn";
  const Outcome outcome = RunVqprint("run " + path + " -o " + output);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string stream = ReadText(output);
  EXPECT_NE(stream.find("\r\n@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PRIVATE\r\n"),
            std::string::npos);
  // Every PJL line of the header closes its quote and ends.
  const size_t header = stream.find("@PJL SET HOLD=ON");
  for (size_t at = stream.find("@PJL"); at < header; at = stream.find("@PJL", at + 1)) {
    const size_t end = stream.find("\r\n", at);
    const std::string line = stream.substr(at, end - at);
    ASSERT_LT(end, header) << line;
    EXPECT_EQ(line.find("@PJL", 1), std::string::npos) << "two commands on a line: " << line;
    if (line.find('"') != std::string::npos) {
      EXPECT_EQ(line.back(), '"') << line;
    }
  }
}

// An output that is not a regular file is written where it is: a FIFO's reader gets the stream
// and the FIFO stays, a symbolic link stays and its target takes the stream, "-" is standard
// output (the report goes to standard error).
TEST(Vqprint, OutputsThatAreNotRegularFilesAreWrittenInPlace) {
  const std::string fifo = Scratch() + "fifo";
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string received = Scratch() + "received";
  const std::string reader = "cat '" + fifo + "' > '" + received + "' &";
  ASSERT_EQ(std::system(reader.c_str()), 0);
  Outcome o = RunVqprint("demo -o '" + fifo + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  for (int i = 0; i < 100 && ReadText(received).size() < 1000; ++i) usleep(20000);
  EXPECT_EQ(ReadText(received).substr(0, 9), "\x1b%-12345X");

  const std::string target = Scratch() + "target.prn", link = Scratch() + "link.prn";
  std::filesystem::remove(link);
  std::filesystem::create_symlink(target, link);
  o = RunVqprint("demo -o '" + link + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadText(target).substr(0, 9), "\x1b%-12345X");

  o = RunVqprint("demo -o -");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, 9), "\x1b%-12345X");
  EXPECT_NE(o.err.find("vqprint: wrote -"), std::string::npos) << o.err;
  std::filesystem::remove(fifo);
  std::filesystem::remove(link);
}

// vqprint print never writes over what it reads, nor one output over another.
TEST(Vqprint, PrintRefusesOutputsThatNameItsInputsOrEachOther) {
  const std::string pdf =
      WriteStream("doc.pdf", vq::input::testing::PdfText({{"0 g 0 0 10 10 re f"}}));
  const std::string job = WriteStream("job.json", "{}");
  const std::string prn = Scratch() + "out.prn";
  struct Case {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
      {"'" + pdf + "' -o '" + pdf + "'", "names the document"},
      {"'" + pdf + "' --job '" + job + "' -o '" + job + "'", "names the job file"},
      {"'" + pdf + "' -o '" + prn + "' --trace '" + prn + "'", "name the same file"},
  };
  for (const Case& c : cases) {
    const Outcome o = RunVqprint("print " + c.arguments);
    EXPECT_EQ(o.status, 2) << c.arguments;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  EXPECT_EQ(ReadText(pdf).substr(0, 5), "%PDF-");
  EXPECT_EQ(ReadText(job), "{}");
  EXPECT_FALSE(std::filesystem::exists(prn));
}

// The dump of a file that is no printer stream says what the file is instead of listing it.
TEST(Vqprint, DumpSaysWhatAFileThatIsNoStreamIs) {
  const std::string pdf =
      WriteStream("doc.pdf", vq::input::testing::PdfText({{"0 g 0 0 1 1 re f"}}));
  const Outcome o = RunVqprint("dump '" + pdf + "'");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "vqprint: " + pdf + " is not a printer stream: it is a PDF document\n");
}
