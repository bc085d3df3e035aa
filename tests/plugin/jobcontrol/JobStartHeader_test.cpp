// The PJL lines that open a job (command callback 1): job name, code set, driver comment and
// the accounting block.
#include "jobcontrol/JobStartHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/PluginFixture.h"
#include "spool.h"
#include "win32/text.h"

namespace vq::test {
namespace {

using namespace std::string_literals;

constexpr char kCurrentVersion[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kWinlogon[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr char kGuid[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The comment of the default machine for a job of `user` and `document`, submitted on
// 5 March 2007.
std::string Comment(const std::string& user = "user", const std::string& document = "Report") {
  return "@PJL COMMENT \"VQ Color Laser (17.0.11.2); Windows 10 Pro 10.0.19045.1; "
         "Unidrv 10.0.19041.1\"\r\n"
         "@PJL COMMENT \"Username: " +
         user + "; App Filename: " + document + "; 3-5-2007\"\r\n";
}

std::string Attribute(int number, const std::string& value) {
  return "@PJL SET JOBATTR=\"JobAcct" + std::to_string(number) + "=" + value + "\"\r\n";
}

// A REG_SZ value as stored, UTF-16LE; `withNul` false leaves off the terminating NUL.
StoredValue TextValue(const std::u16string& text, bool withNul = true) {
  StoredValue value;
  value.type = REG_SZ;
  for (char16_t unit : text + (withNul ? u"\0"s : u""s)) {
    value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return value;
}

bool ValidUtf8(const std::string& text) {
  return Utf8ToUtf16(text).find(u'\uFFFD') == std::u16string::npos;
}

class JobStartHeaderTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    Environment& machine = CurrentEnvironment();
    // 08:30:07 UTC is 09:30:07 on a machine one hour east of UTC.
    machine.job.submitted = SYSTEMTIME{2007, 3, 1, 5, 8, 30, 7, 250};
    machine.system.utcOffsetMinutes = 60;
    machine.system.uuids = {kGuid};
    machine.job.document = "Report";
    Publish();
  }

  // Callback 1 on a fresh device context with the two features, after StartDoc recorded the
  // job and `documentName`; answers the bytes written.
  std::string Run(const std::string& accounting, const std::string& encoding = "UTF8") {
    if (pdev() != nullptr) plugin_->DisablePDEV(devobj());
    job_.description.features = {{"VQJobAccounting", accounting}, {"VQPJLEncoding", encoding}};
    EXPECT_EQ(Enable(), S_OK);
    if (pdev() == nullptr) return "<no PDEV>";
    pdev()->jobId = static_cast<std::int32_t>(CurrentEnvironment().job.id);
    const std::u16string name = documentName.substr(0, kDocumentNameUnits - 1);
    std::copy(name.begin(), name.end(), pdev()->documentName);
    pdev()->documentName[name.size()] = 0;
    device_->spool().Clear();
    INT result = 0;
    EXPECT_EQ(plugin_->CommandCallback(devobj(), 1, 0, nullptr, &result), S_OK);
    return Spool();
  }

  std::vector<host::SpoolRoute> Routes() const {
    std::vector<host::SpoolRoute> routes;
    for (const auto& chunk : device_->spool().chunks()) routes.push_back(chunk.route);
    return routes;
  }

  std::u16string documentName = u"Report";
};

// Mode 3 under UTF-8: eleven lines; the comment goes through the device object's table, the
// other pieces through the host's interface, each piece in one write.
TEST_F(JobStartHeaderTest, FullHeaderInItsOrder) {
  CurrentEnvironment().job.user = "M\u00fcller";
  documentName = u"Q1/Q2 \u00dcbersicht";
  EXPECT_EQ(Run("VQJOBACCT_JOBACNT_TIMESTAMP"),
            "@PJL JOB NAME=\"Q1~Q2 \xc3\x9c"
            "bersicht\"\r\n"
            "@PJL SET STRINGCODESET=UTF8\r\n" +
                Comment("M\xc3\xbcller") + Attribute(1, "M\xc3\xbcller") + Attribute(2, "HOST") +
                Attribute(3, "WORKGROUP") + Attribute(4, "20070305093007") + Attribute(5, kGuid) +
                "@PJL SET TIMESTAMP=\"20070305093007\"\r\n" + Attribute(5, kGuid));
  using host::SpoolRoute;
  EXPECT_EQ(Routes(), (std::vector{SpoolRoute::ServiceWrite, SpoolRoute::ServiceWrite,
                                   SpoolRoute::ProcsWrite, SpoolRoute::ServiceWrite}));
  // The filtered name is what every later user of the document name sees.
  EXPECT_EQ(std::u16string(pdev()->documentName), u"Q1~Q2 \u00dcbersicht");
}

TEST_F(JobStartHeaderTest, AccountingModes) {
  const std::string accounting = Attribute(1, "user") + Attribute(2, "HOST") +
                                 Attribute(3, "WORKGROUP") + Attribute(4, "20070305093007") +
                                 Attribute(5, kGuid);
  const std::string timeStamp = "@PJL SET TIMESTAMP=\"20070305093007\"\r\n" + Attribute(5, kGuid);
  const std::string header = "@PJL JOB NAME=\"Report\"\r\n@PJL SET STRINGCODESET=UTF8\r\n";
  struct Case {
    const char* option;
    std::string expected;
  };
  const Case cases[] = {
      {"INVALID_VQJOBACCT", Comment()},
      {"NO_SUCH_OPTION", Comment()},
      {"VQJOBACCT_JOBACNT", header + Comment() + accounting},
      {"VQJOBACCT_TIMESTAMP", header + Comment() + timeStamp},
  };
  for (const Case& c : cases) {
    CurrentEnvironment().system.uuidsUsed = 0;
    EXPECT_EQ(Run(c.option), c.expected) << c.option;
  }
}

// Only the two UTF-8 encodings announce the code set; the subset still filters as 7-bit.
TEST_F(JobStartHeaderTest, EncodingsFilterTheJobNameAndChooseTheCodeSet) {
  documentName = u"M\u00fcller/1";
  struct Case {
    const char* encoding;
    std::string expected;
  };
  const Case cases[] = {
      {"UTF8", "@PJL JOB NAME=\"M\xc3\xbcller~1\"\r\n@PJL SET STRINGCODESET=UTF8\r\n"},
      {"UTF8Subset", "@PJL JOB NAME=\"M~ller/1\"\r\n@PJL SET STRINGCODESET=UTF8\r\n"},
      {"7bitEncoding", "@PJL JOB NAME=\"M~ller/1\"\r\n"},
      {"8bitEncoding", "@PJL JOB NAME=\"M\xc3\xbcller/1\"\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("VQJOBACCT_TIMESTAMP", c.encoding).substr(0, c.expected.size()), c.expected)
        << c.encoding;
  }
}

TEST_F(JobStartHeaderTest, JobNameThatFiltersToNothingIsAnEmptyPair) {
  struct Case {
    std::u16string name;
    std::string line;
  };
  const Case cases[] = {
      {u"~/", "@PJL JOB NAME=\"\"\r\n"},
      {u"\"\"", "@PJL JOB NAME=\"\"\r\n"},
      {u"~~~", "@PJL JOB NAME=\"~~~\"\r\n"},
  };
  for (const Case& c : cases) {
    documentName = c.name;
    EXPECT_EQ(Run("VQJOBACCT_TIMESTAMP").substr(0, c.line.size()), c.line);
  }
}

// A user name that filters to nothing is the driver's string 174, or UNTITLED without it, in
// the comment and in JobAcct1 alike.
TEST_F(JobStartHeaderTest, EmptyUserNameFallsBack) {
  CurrentEnvironment().job.user = "\u00e4\u00f6";
  const std::string withString = Run("VQJOBACCT_JOBACNT", "7bitEncoding");
  EXPECT_NE(withString.find(Comment("Unknown user")), std::string::npos) << withString;
  EXPECT_NE(withString.find(Attribute(1, "Unknown user")), std::string::npos) << withString;

  CurrentEnvironment().driver.strings.clear();
  CurrentEnvironment().system.uuidsUsed = 0;
  const std::string without = Run("VQJOBACCT_JOBACNT", "7bitEncoding");
  EXPECT_NE(without.find(Comment("UNTITLED")), std::string::npos) << without;
  EXPECT_NE(without.find(Attribute(1, "UNTITLED")), std::string::npos) << without;
}

// The comment shows 75 bytes of the document at most, never half a character; the job-name
// line carries the whole name.
TEST_F(JobStartHeaderTest, CommentCutsTheDocumentAtACharacterWithin75Bytes) {
  struct Case {
    const char* name;
    std::string document;
    std::string shown;
  };
  const std::string ascii(80, 'a');
  std::string umlauts;  // 40 two-byte characters: a cut at 75 bytes would split the 38th
  for (int i = 0; i < 40; ++i) umlauts += "\xc3\xa4";
  std::string mixed = std::string(74, 'b') + "\xe4\xb8\xad";  // a three-byte character at 75
  const Case cases[] = {
      {"ASCII", ascii, ascii.substr(0, 75)},
      {"two-byte characters", umlauts, umlauts.substr(0, 74)},
      {"three-byte character across the limit", mixed, std::string(74, 'b')},
      {"exactly 75 bytes", ascii.substr(0, 75), ascii.substr(0, 75)},
  };
  for (const Case& c : cases) {
    CurrentEnvironment().job.document = c.document;
    documentName = Utf8ToUtf16(c.document);
    const std::string out = Run("VQJOBACCT_TIMESTAMP");
    const std::string nameLine = "@PJL JOB NAME=\"" + c.document + "\"\r\n";
    EXPECT_EQ(out.substr(0, nameLine.size()), nameLine) << c.name;
    EXPECT_NE(out.find(Comment("user", c.shown)), std::string::npos) << c.name << "\n" << out;
  }
}

TEST_F(JobStartHeaderTest, ComputerNameLosesItsNetworkBackslashesOnly) {
  struct Case {
    const char* machine;
    const char* shown;
  };
  const Case cases[] = {
      {"\\\\PC-7", "PC-7"}, {"PC-7", "PC-7"}, {"\\\\", ""},
      {"\\", ""},           {"\\A", "A"},     {"\\\\\\X", "\\X"},
  };
  for (const Case& c : cases) {
    CurrentEnvironment().job.machine = c.machine;
    CurrentEnvironment().system.uuidsUsed = 0;
    const std::string out = Run("VQJOBACCT_JOBACNT");
    EXPECT_NE(out.find(Attribute(2, c.shown)), std::string::npos) << c.machine << "\n" << out;
  }
}

TEST_F(JobStartHeaderTest, DomainFallsBackToTheCachedOne) {
  ValueMap& winlogon = CurrentEnvironment().registry[kWinlogon];
  winlogon.clear();
  winlogon["CachePrimaryDomain"] = TextValue(u"CORP");
  EXPECT_NE(Run("VQJOBACCT_JOBACNT").find(Attribute(3, "CORP")), std::string::npos);

  // Without either value the block is left out whole.
  winlogon.clear();
  EXPECT_EQ(Run("VQJOBACCT_JOBACNT_TIMESTAMP"),
            "@PJL JOB NAME=\"Report\"\r\n@PJL SET STRINGCODESET=UTF8\r\n" + Comment());
}

// Registry text need not end with a NUL: a value that fills the 256 bytes is read within
// them; one that does not fit is not read at all.
TEST_F(JobStartHeaderTest, RegistryTextIsReadWithinItsBuffer) {
  ValueMap& current = CurrentEnvironment().registry[kCurrentVersion];
  current["ProductName"] = TextValue(std::u16string(128, u'W'), false);
  const std::string out = Run("INVALID_VQJOBACCT");
  EXPECT_NE(out.find("(17.0.11.2); " + std::string(128, 'W') + " 10.0.19045.1;"), std::string::npos)
      << out;

  current["ProductName"] = TextValue(std::u16string(128, u'W'));  // 258 bytes with its NUL
  EXPECT_EQ(Run("INVALID_VQJOBACCT"), "");

  CurrentEnvironment().registry[kWinlogon]["DefaultDomainName"] =
      TextValue(u"ABCDEFGH" + std::u16string(120, u'D'), false);
  current["ProductName"] = TextValue(u"Windows 10 Pro");
  EXPECT_NE(Run("VQJOBACCT_JOBACNT").find(Attribute(3, "ABCDEFGH" + std::string(120, 'D'))),
            std::string::npos);
}

TEST_F(JobStartHeaderTest, CommentNeedsEveryValue) {
  struct Case {
    const char* name;
    void (*change)(Environment&);
  };
  const Case cases[] = {
      {"no product name", [](Environment& m) { m.registry[kCurrentVersion].erase("ProductName"); }},
      {"plug-in not among the dependent files",
       [](Environment& m) {
         m.driver.dependentFiles = {"QRNSTR.DLL", "QRNEVT.DLL"};
       }},
      {"plug-in without a version", [](Environment& m) { m.driver.versions.erase("QRNREN.DLL"); }},
      {"driver file not the universal driver", [](Environment& m) { m.driver.path = "X.DLL"; }},
      {"universal driver without a version",
       [](Environment& m) { m.driver.versions.erase("UNIDRV.DLL"); }},
  };
  for (const Case& c : cases) {
    ResetEnvironment();
    CurrentEnvironment().job.submitted = SYSTEMTIME{2007, 3, 1, 5, 8, 30, 7, 250};
    c.change(CurrentEnvironment());
    EXPECT_EQ(Run("INVALID_VQJOBACCT"), "") << c.name;
  }
}

TEST_F(JobStartHeaderTest, NoDependentFilesLeaveThePluginVersionEmpty) {
  CurrentEnvironment().driver.dependentFiles.clear();
  EXPECT_EQ(Run("INVALID_VQJOBACCT"),
            "@PJL COMMENT \"VQ Color Laser (); Windows 10 Pro 10.0.19045.1; "
            "Unidrv 10.0.19041.1\"\r\n"
            "@PJL COMMENT \"Username: user; App Filename: Report; 3-5-2007\"\r\n");
}

// Without the job record neither the comment nor the accounting block can be built; the
// job-name and code-set lines do not need it.
TEST_F(JobStartHeaderTest, UnknownJobKeepsOnlyTheNameLines) {
  CurrentEnvironment().job.id = 9;
  job_.description.features = {{"VQJobAccounting", "VQJOBACCT_JOBACNT_TIMESTAMP"},
                               {"VQPJLEncoding", "UTF8"}};
  ASSERT_EQ(Enable(), S_OK);
  pdev()->jobId = 8;
  const std::u16string name = u"Report";
  std::copy(name.begin(), name.end(), pdev()->documentName);
  INT result = 0;
  plugin_->CommandCallback(devobj(), 1, 0, nullptr, &result);
  EXPECT_EQ(Spool(), "@PJL JOB NAME=\"Report\"\r\n@PJL SET STRINGCODESET=UTF8\r\n");
}

// Names the system hands over unfiltered cannot end the quoted string or the line early.
TEST_F(JobStartHeaderTest, SystemNamesCannotBreakTheQuotedText) {
  CurrentEnvironment().printer.name = "My \"Laser\"";
  CurrentEnvironment().registry[kCurrentVersion]["ProductName"] = TextValue(u"OS\r\n@PJL X");
  CurrentEnvironment().job.machine = "\\\\PC\"1";
  const std::string out = Run("VQJOBACCT_JOBACNT");
  EXPECT_NE(out.find("@PJL COMMENT \"My ~Laser~ (17.0.11.2); OS~~@PJL X 10.0.19045.1;"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(Attribute(2, "PC~1")), std::string::npos) << out;
}

// A piece longer than 999 bytes is still written, cut to 999 bytes at most and never inside a
// character of its UTF-8 text.
TEST_F(JobStartHeaderTest, OverlongPiecesAreCutBeforeACharacter) {
  std::string user;
  for (int i = 0; i < 600; ++i) user += "\xc3\xa4";
  CurrentEnvironment().job.user = user;
  Run("VQJOBACCT_JOBACNT");
  const auto& chunks = device_->spool().chunks();
  ASSERT_EQ(chunks.size(), 4u);
  const std::string out = Spool();
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_LE(chunks[i].length, 999u) << i;
    EXPECT_GE(chunks[i].length, 997u) << i;
    EXPECT_TRUE(ValidUtf8(out.substr(chunks[i].offset, chunks[i].length))) << i;
  }
}

// However long the user's name, each line of a cut piece keeps its closing quote and line end,
// so that no later line joins an open one (a private job's hold, say), and the accounting
// block keeps every attribute.
TEST_F(JobStartHeaderTest, CutPiecesKeepEveryLineClosed) {
  std::string twoByte;
  for (int i = 0; i < 600; ++i) twoByte += "\xc3\xa4";
  for (const std::string& user : {std::string(1200, 'u'), twoByte, std::string(5000, 'x')}) {
    CurrentEnvironment().job.user = user;
    Run("VQJOBACCT_JOBACNT_TIMESTAMP");
    const auto& chunks = device_->spool().chunks();
    ASSERT_EQ(chunks.size(), 4u);
    const std::string out = Spool();
    for (const auto& chunk : chunks) {
      const std::string piece = out.substr(chunk.offset, chunk.length);
      EXPECT_LE(piece.size(), 999u);
      size_t lines = 0;
      for (size_t at = 0; at < piece.size(); ++lines) {
        const size_t end = piece.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "an open line: " << piece.substr(at);
        const std::string line = piece.substr(at, end - at);
        EXPECT_EQ(line.rfind("@PJL ", 0), 0u) << line;
        if (line.find('"') != std::string::npos) {
          EXPECT_EQ(line.back(), '"') << line;
        }
        at = end + 2;
      }
      EXPECT_GE(lines, 1u);
    }
    const std::string block = out.substr(chunks[3].offset, chunks[3].length);
    for (int n = 1; n <= 5; ++n) {
      EXPECT_NE(block.find("JobAcct" + std::to_string(n) + "="), std::string::npos) << n;
    }
    EXPECT_NE(block.find(Attribute(2, "HOST") + Attribute(3, "WORKGROUP")), std::string::npos);
    EXPECT_NE(block.find("@PJL SET TIMESTAMP=\"20070305093007\"\r\n@PJL SET JOBATTR=\"JobAcct5="),
              std::string::npos);
    // The comment's second line keeps the document and the day after the cut name.
    const std::string comment = out.substr(chunks[2].offset, chunks[2].length);
    EXPECT_NE(comment.find("; App Filename: Report; 3-5-2007\"\r\n"), std::string::npos);
  }
}

// Whichever allocation the heap refuses, every block taken is given back and no piece is
// written in part.
TEST_F(JobStartHeaderTest, RefusedAllocationsLeaveNoBlocksAndNoPartialPieces) {
  const std::string full = Run("VQJOBACCT_JOBACNT_TIMESTAMP");
  const std::vector<std::string> pieces = {"@PJL JOB NAME=\"Report\"\r\n",
                                           "@PJL SET STRINGCODESET=UTF8\r\n", Comment(),
                                           full.substr(full.find("@PJL SET JOBATTR"))};
  const size_t blocks = LiveHeapBlocks();
  for (size_t refused = 1; refused <= 20; ++refused) {
    CurrentEnvironment().system.uuidsUsed = 0;
    device_->spool().Clear();
    CurrentEnvironment().heapFailAt = refused;
    INT result = 0;
    plugin_->CommandCallback(devobj(), 1, 0, nullptr, &result);
    CurrentEnvironment().heapFailAt = 0;
    EXPECT_EQ(LiveHeapBlocks(), blocks) << refused;
    const std::string out = Spool();
    size_t at = 0;
    for (const std::string& piece : pieces) {
      if (out.compare(at, piece.size(), piece) == 0) at += piece.size();
    }
    EXPECT_EQ(at, out.size()) << refused << "\n" << out;
  }
}

}  // namespace
}  // namespace vq::test
