// The printer driver's level-3 information and the job's level-2 record: the strings they
// carry, the dependent-file multi-string, the size query and the calls that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment.h"
#include "win32/spooler.h"
#include "win32/text.h"

namespace {

// Checks GetPrinterDriverW at level 3 and GetJobW at level 2, which both fill one caller's buffer
// with a fixed record and the strings it points to. A test of contents first changes the shared
// environment, then gets the buffer through FetchDriver or FetchJob, and reads the record at its
// start, comparing strings as UTF-8 through Text. The buffer must outlive the reference to the
// record. Tests of refusals call the functions directly, because Fetch expects its last call to
// succeed.
std::string Text(LPCWSTR text) { return text == nullptr ? "(null)" : vq::Utf16ToUtf8(text); }

// The entries of a multi-string, and the units it spans with its final NUL.
std::vector<std::string> Entries(LPCWSTR list, size_t* units) {
  std::vector<std::string> entries;
  LPCWSTR at = list;
  // An empty entry ends the list, so a list without entries spans one unit.
  while (*at != u'\0') {
    entries.push_back(vq::Utf16ToUtf8(at));
    // Steps over the entry and its NUL. For "A", "BC" and the final NUL, at moves from 0 to 2 to
    // 5, and the span is 6 units.
    at += WideLength(at) + 1;
  }
  *units = static_cast<size_t>(at - list) + 1;
  return entries;
}

// Gives every test a freshly reset environment. Fetch takes the API call as a callable of buffer,
// size and needed, so the same size protocol is checked for both functions.
class DriverInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { vq::ResetEnvironment(vq::Environment{}); }

  // Asks for the size, checks that one byte less is refused untouched, then fetches.
  template <typename Call>
  static std::vector<BYTE> Fetch(Call call) {
    DWORD needed = 0;
    EXPECT_FALSE(call(nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed, 0xEE);
    // A second variable, so that the size reported by the refused call can be compared with the
    // first answer.
    DWORD again = 0;
    EXPECT_FALSE(call(buffer.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(again, needed);
    // The whole buffer must still hold the fill pattern: a refused call may not leave half a
    // record behind.
    EXPECT_EQ(buffer, std::vector<BYTE>(needed, 0xEE));
    EXPECT_TRUE(call(buffer.data(), needed, &again));
    // The record holds pointers into this vector's own storage. Returning the local hands that
    // storage over, so they stay valid; a copy would leave them pointing at freed memory.
    return buffer;
  }

  static std::vector<BYTE> FetchDriver() {
    return Fetch([](LPBYTE buffer, DWORD bytes, LPDWORD needed) {
      return GetPrinterDriverW(vq::MachinePrinterHandle(), nullptr, 3, buffer, bytes, needed);
    });
  }
  // The id is captured because Fetch passes on only the buffer arguments.
  static std::vector<BYTE> FetchJob(DWORD id) {
    return Fetch([id](LPBYTE buffer, DWORD bytes, LPDWORD needed) {
      return GetJobW(vq::MachinePrinterHandle(), id, 2, buffer, bytes, needed);
    });
  }
};

TEST_F(DriverInfoTest, DriverFilesAreFullPathsInTheDriverDirectory) {
  vq::Environment& machine = vq::CurrentEnvironment();
  machine.printer.name = "VQ Mono";
  // No trailing backslash here, so the expected paths show that one is added between directory and
  // file.
  machine.driver.directory = "D:\\Drivers\\VQ";
  machine.driver.path = "UNIDRV.DLL";
  machine.driver.dependentFiles = {"QRNREN.DLL", "qrnstr.dll", "QRNHLXY.HLP"};
  const std::vector<BYTE> buffer = FetchDriver();
  const auto& info = *reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());

  EXPECT_EQ(info.cVersion, 3u);
  EXPECT_EQ(Text(info.pName), "VQ Mono");
  EXPECT_EQ(Text(info.pEnvironment), "Windows x64");
  EXPECT_EQ(Text(info.pDriverPath), "D:\\Drivers\\VQ\\UNIDRV.DLL");
  // The data and configuration files are not set in this test; their names are those a freshly
  // reset environment gives, joined to the directory set above.
  EXPECT_EQ(Text(info.pDataFile), "D:\\Drivers\\VQ\\QRNPCL.GPD");
  EXPECT_EQ(Text(info.pConfigFile), "D:\\Drivers\\VQ\\QRNUI.DLL");
  EXPECT_EQ(info.pHelpFile, nullptr);
  EXPECT_EQ(info.pMonitorName, nullptr);
  EXPECT_EQ(Text(info.pDefaultDataType), "RAW");

  // Stops the test here, since Entries reads through the pointer at once.
  ASSERT_NE(info.pDependentFiles, nullptr);
  size_t units = 0;
  // Entries keeps order and letter case, and also fills units, which the bounds check below
  // depends on.
  EXPECT_EQ(Entries(info.pDependentFiles, &units),
            (std::vector<std::string>{"D:\\Drivers\\VQ\\QRNREN.DLL", "D:\\Drivers\\VQ\\qrnstr.dll",
                                      "D:\\Drivers\\VQ\\QRNHLXY.HLP"}));
  // The list, with its final NUL, lies inside the buffer.
  const auto* end = reinterpret_cast<const BYTE*>(info.pDependentFiles + units);
  EXPECT_LE(end, buffer.data() + buffer.size());
}

TEST_F(DriverInfoTest, EmptyDependentListIsOneNulAndTrailingBackslashIsNotDoubled) {
  vq::Environment& machine = vq::CurrentEnvironment();
  machine.driver.directory = "C:\\VQ\\DRIVER\\";
  machine.driver.dependentFiles.clear();
  const std::vector<BYTE> buffer = FetchDriver();
  const auto& info = *reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  EXPECT_EQ(Text(info.pDriverPath), "C:\\VQ\\DRIVER\\UNIDRV.DLL");
  ASSERT_NE(info.pDependentFiles, nullptr);
  // No dependent files still means a valid pointer to a lone NUL, not a null pointer.
  EXPECT_EQ(info.pDependentFiles[0], u'\0');
  EXPECT_LE(reinterpret_cast<const BYTE*>(info.pDependentFiles + 1), buffer.data() + buffer.size());
}

TEST_F(DriverInfoTest, DriverRefusesOtherLevelsHandlesAndMissingSize) {
  // Its address serves as a handle that is not the machine's printer.
  int other = 0;
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0;
  // An array rather than a literal, because the parameter is a non-const string.
  WCHAR environment[] = u"Windows 4.0";
  // The environment asked for does not matter.
  EXPECT_TRUE(
      GetPrinterDriverW(vq::MachinePrinterHandle(), environment, 3, buffer.data(), 4096, &needed));
  // The same 4096 bytes were enough for the call above, so the level alone causes this refusal.
  EXPECT_FALSE(
      GetPrinterDriverW(vq::MachinePrinterHandle(), nullptr, 2, buffer.data(), 4096, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_FALSE(GetPrinterDriverW(&other, nullptr, 3, buffer.data(), 4096, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(
      GetPrinterDriverW(vq::MachinePrinterHandle(), nullptr, 3, buffer.data(), 4096, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(DriverInfoTest, JobRecordCarriesTheJobsStrings) {
  vq::Environment& machine = vq::CurrentEnvironment();
  machine.printer.name = "VQ Color Laser";
  machine.printer.printProcessor = "QRNPRP";
  machine.job.id = 42;
  // The two UTF-8 bytes become one UTF-16 unit in the record and must come back as the same two
  // bytes.
  machine.job.document = "Bericht \xc3\xbc.docx";
  machine.job.user = "anna";
  machine.job.machine = "\\\\WS7";
  machine.job.datatype = "RAW";
  // SYSTEMTIME puts the day of the week before the day of the month: 1 is Monday, 5 is the day,
  // followed by 9:30:07 and 250 ms.
  machine.job.submitted = SYSTEMTIME{2007, 3, 1, 5, 9, 30, 7, 250};
  const std::vector<BYTE> buffer = FetchJob(42);
  const auto& info = *reinterpret_cast<const JOB_INFO_2W*>(buffer.data());

  EXPECT_EQ(info.JobId, 42u);
  EXPECT_EQ(Text(info.pPrinterName), "VQ Color Laser");
  EXPECT_EQ(Text(info.pMachineName), "\\\\WS7");
  EXPECT_EQ(Text(info.pUserName), "anna");
  // The job has no separate person to notify; the record repeats the user.
  EXPECT_EQ(Text(info.pNotifyName), "anna");
  EXPECT_EQ(Text(info.pDocument), "Bericht \xc3\xbc.docx");
  EXPECT_EQ(Text(info.pDatatype), "RAW");
  EXPECT_EQ(Text(info.pPrintProcessor), "QRNPRP");
  // The driver goes by the printer's name.
  EXPECT_EQ(Text(info.pDriverName), "VQ Color Laser");
  EXPECT_EQ(info.pParameters, nullptr);
  EXPECT_EQ(info.pDevMode, nullptr);
  EXPECT_EQ(info.pStatus, nullptr);
  EXPECT_EQ(info.Status, 0u);
  EXPECT_EQ(info.TotalPages, 0u);
  EXPECT_EQ(info.Submitted.wYear, 2007);
  EXPECT_EQ(info.Submitted.wMonth, 3);
  EXPECT_EQ(info.Submitted.wDay, 5);
  EXPECT_EQ(info.Submitted.wHour, 9);
  EXPECT_EQ(info.Submitted.wSecond, 7);
  EXPECT_EQ(info.Submitted.wMilliseconds, 250);
}

TEST_F(DriverInfoTest, JobWithoutAUserNamesTheSystemUser) {
  vq::Environment& machine = vq::CurrentEnvironment();
  machine.system.userName = "operator";
  // No user at all, as opposed to an empty name, is what brings in the system's user.
  machine.job.user.reset();
  const std::vector<BYTE> buffer = FetchJob(machine.job.id);
  const auto& info = *reinterpret_cast<const JOB_INFO_2W*>(buffer.data());
  EXPECT_EQ(Text(info.pUserName), "operator");
  EXPECT_EQ(Text(info.pNotifyName), "operator");
}

TEST_F(DriverInfoTest, JobRefusesAnotherIdLevelOrHandle) {
  vq::CurrentEnvironment().job.id = 7;
  int other = 0;
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(vq::MachinePrinterHandle(), 8, 2, buffer.data(), 4096, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A size query with a wrong id fails for the id, not with ERROR_INSUFFICIENT_BUFFER, so a caller
  // is not told to allocate for a job that does not exist.
  EXPECT_FALSE(GetJobW(vq::MachinePrinterHandle(), 0, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetJobW(vq::MachinePrinterHandle(), 7, 1, buffer.data(), 4096, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_FALSE(GetJobW(&other, 7, 2, buffer.data(), 4096, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Everything else is valid in this call; a missing size pointer is refused even when the buffer
  // is large enough.
  EXPECT_FALSE(GetJobW(vq::MachinePrinterHandle(), 7, 2, buffer.data(), 4096, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
