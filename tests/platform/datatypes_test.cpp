// The data types of the printer's print processor: the size query, the names after the
// records, and the servers and processors the spooler does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment.h"
#include "win32/spooler.h"
#include "win32/text.h"

namespace {

// Checks EnumPrintProcessorDatatypesW against a printer with three data types. Names makes the
// usual pair of calls: one without a buffer, which must fail and report the size, and one with a
// buffer of that size, whose records are then turned into UTF-8 strings. Tests of refusals call
// the function directly to see the error code and the counts. All of them share the global
// environment, which SetUp resets, and change the printer through printer_.
class DatatypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vq::ResetEnvironment(vq::Environment{});
    printer_.printProcessor = "QRNPRP";
    printer_.server = "\\\\PRINTSRV";
    printer_.datatypes = {"RAW", "NT EMF 1.008", "TEXT"};
  }

  // The names the spooler answers, or nothing when it fails.
  std::vector<std::string> Names(const char16_t* server, const char16_t* processor) {
    // The parameters are non-const LPWSTR, so the literals are copied into writable strings. A
    // null server stays null and is not turned into an empty name.
    std::u16string serverText = server == nullptr ? u"" : server;
    std::u16string processorText = processor;
    LPWSTR serverName = server == nullptr ? nullptr : serverText.data();
    DWORD needed = 0;
    // Starts at a value other than zero, so the check below proves that the failed call wrote the
    // count itself.
    DWORD returned = 9;
    EXPECT_FALSE(EnumPrintProcessorDatatypesW(serverName, processorText.data(), 1, nullptr, 0,
                                              &needed, &returned));
    EXPECT_EQ(returned, 0u);
    // Any other error means the request was refused, and the caller sees an empty list.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintProcessorDatatypesW(serverName, processorText.data(), 1, buffer.data(), needed,
                                      &needed, &returned)) {
      ADD_FAILURE() << "the buffer of the size query was refused";
      return {};
    }
    std::vector<std::string> names;
    const auto* records = reinterpret_cast<const DATATYPES_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
      // Every name lies inside the caller's buffer, after the records.
      const auto* at = reinterpret_cast<const BYTE*>(records[i].pName);
      EXPECT_GE(at, buffer.data() + returned * sizeof(DATATYPES_INFO_1W));
      EXPECT_LT(at, buffer.data() + buffer.size());
      // Converted to a string of its own, because pName is of no use once the buffer is gone.
      names.push_back(vq::Utf16ToUtf8(records[i].pName));
    }
    return names;
  }

  // Bound when the fixture is constructed, before SetUp runs, so it relies on ResetEnvironment
  // refilling the same object rather than replacing it.
  vq::PrinterSettings& printer_ = vq::CurrentEnvironment().printer;
};

TEST_F(DatatypesTest, AnswersTheProcessorsDatatypesInOrder) {
  const std::vector<std::string> all = {"RAW", "NT EMF 1.008", "TEXT"};
  EXPECT_EQ(Names(nullptr, u"QRNPRP"), all);
  // An empty server name counts as this machine, just as null does, and the processor's name is
  // compared without regard to case.
  EXPECT_EQ(Names(u"", u"qrnprp"), all);
  EXPECT_EQ(Names(u"\\\\printsrv", u"QRNPRP"), all);
  // The server matches with or without its leading backslashes.
  EXPECT_EQ(Names(u"PRINTSRV", u"QRNPRP"), all);
}

TEST_F(DatatypesTest, ABufferOneByteShortIsRefusedUntouched) {
  std::u16string processor = u"QRNPRP";
  DWORD needed = 0;
  DWORD returned = 0;
  EnumPrintProcessorDatatypesW(nullptr, processor.data(), 1, nullptr, 0, &needed, &returned);
  // The fill pattern reveals any write, including a partial copy of records made before the size
  // was found too small.
  std::vector<BYTE> buffer(needed, 0xAB);
  EXPECT_FALSE(EnumPrintProcessorDatatypesW(nullptr, processor.data(), 1, buffer.data(), needed - 1,
                                            &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(buffer, std::vector<BYTE>(buffer.size(), 0xAB));
}

TEST_F(DatatypesTest, NoDatatypesNeedNoBuffer) {
  printer_.datatypes.clear();
  std::u16string processor = u"QRNPRP";
  DWORD needed = 7;
  DWORD returned = 7;
  // Zero bytes are enough for an empty list, so the size query itself succeeds here instead of
  // failing with ERROR_INSUFFICIENT_BUFFER.
  EXPECT_TRUE(
      EnumPrintProcessorDatatypesW(nullptr, processor.data(), 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
}

TEST_F(DatatypesTest, RefusesWhatTheSpoolerDoesNotKnow) {
  std::u16string processor = u"QRNPRP";
  std::u16string other = u"WINPRINT";
  std::u16string elsewhere = u"\\\\OTHERSRV";
  DWORD needed = 0;
  DWORD returned = 5;
  struct Case {
    LPWSTR server;
    LPWSTR processor;
    DWORD level;
    DWORD error;
  };
  // Each row has one wrong argument, so the error can be traced to it. As the calls are size
  // queries, an argument that was wrongly accepted would show up as ERROR_INSUFFICIENT_BUFFER.
  const Case cases[] = {
      {elsewhere.data(), processor.data(), 1, ERROR_INVALID_NAME},
      {nullptr, other.data(), 1, ERROR_UNKNOWN_PRINTPROCESSOR},
      {nullptr, nullptr, 1, ERROR_UNKNOWN_PRINTPROCESSOR},
      {nullptr, processor.data(), 2, ERROR_INVALID_LEVEL},
  };
  for (const Case& c : cases) {
    // Set again for each row, since the previous call left it at zero.
    returned = 5;
    EXPECT_FALSE(EnumPrintProcessorDatatypesW(c.server, c.processor, c.level, nullptr, 0, &needed,
                                              &returned));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(returned, 0u);
  }
  EXPECT_FALSE(
      EnumPrintProcessorDatatypesW(nullptr, processor.data(), 1, nullptr, 0, nullptr, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A local printer has no server but this machine.
  printer_.server.reset();
  EXPECT_FALSE(EnumPrintProcessorDatatypesW(elsewhere.data(), processor.data(), 1, nullptr, 0,
                                            &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

}  // namespace
