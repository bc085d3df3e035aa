// The command line a user meets: usage errors, version and help, files that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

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

// Files of the running test alone: ctest runs the tests side by side.
std::string Scratch() {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return testing::TempDir() + "vqprint_test_" + name + "_";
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
  std::string arguments;  // "{dir}" stands for a directory, "{stream}" for a small stream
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
  std::string arguments = c.arguments;
  for (const auto& [token, value] : {std::pair{"{dir}", dir}, std::pair{"{stream}", stream}}) {
    for (size_t at; (at = arguments.find(token)) != std::string::npos;) {
      arguments.replace(at, std::string(token).size(), value);
    }
  }
  std::string errPrefix = c.errPrefix;
  for (size_t at; (at = errPrefix.find("{dir}")) != std::string::npos;) {
    errPrefix.replace(at, 5, dir);
  }
  const Outcome outcome = RunVqprint(arguments);
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_EQ(outcome.err.substr(0, errPrefix.size()), errPrefix);
}

const CliCase kCliCases[] = {
    {"NoCommand", "", 2, "", "vqprint: a command is required\n"},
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
    {"DumpWithOffsetsAndData", "dump --offsets --data --data-bytes 2 {stream}", 0,
     "       0  CTRL  FF                    form feed\n"
     "       1  PCL   ESC*b3W               transfer raster row, method 0 (unencoded), 3 bytes: "
     "01 02 ...\n",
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
  EXPECT_EQ(outcome.err,
            "wrote " + output + " (" + std::to_string(written.st_size) + " bytes, 1 page)\n");
}

}  // namespace
