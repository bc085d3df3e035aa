// The printer's level-2 information: the size query, the strings packed after the record, and
// the handles and levels that are refused.
#include "win32/spooler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "environment.h"
#include "win32/text.h"

namespace {

// Fetches the printer's level-2 record with GetPrinterW, first without a buffer to learn the size
// and then into one of that size. The tests alter the printer in the current environment before
// fetching and compare the strings as UTF-8. Text shows a null pointer as "(null)", which keeps it
// distinct from an empty string. The record's pointers lead into the fetched buffer, so that
// buffer has to live as long as the record is used.
std::string Text(LPCWSTR text) { return text == nullptr ? "(null)" : vq::Utf16ToUtf8(text); }

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override { vq::ResetEnvironment(vq::Environment{}); }

  // Asks for the size, then fetches into a buffer of exactly that size.
  static std::vector<BYTE> FetchLevel2() {
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(vq::MachinePrinterHandle(), 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed);
    DWORD again = 0;
    EXPECT_TRUE(GetPrinterW(vq::MachinePrinterHandle(), 2, buffer.data(), needed, &again));
    EXPECT_EQ(again, needed);
    // The strings are reached through pointers into the vector's storage. Returning the vector
    // hands over that same storage, so they stay valid; a copy of the vector would still point
    // into the original.
    return buffer;
  }
};

TEST_F(SpoolerTest, LocalPrinterHasNoServerAndItsStringsLieInTheBuffer) {
  vq::PrinterSettings& printer = vq::CurrentEnvironment().printer;
  printer.port = "FILE:";
  printer.attributes = PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY;
  const std::vector<BYTE> buffer = FetchLevel2();
  // Must hold before the bytes are viewed as a record, so a failure ends the test here.
  ASSERT_GE(buffer.size(), sizeof(PRINTER_INFO_2W));
  const auto& info = *reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());

  EXPECT_EQ(info.pServerName, nullptr);
  EXPECT_EQ(Text(info.pPrinterName), "VQ Color Laser");
  EXPECT_EQ(Text(info.pPortName), "FILE:");
  EXPECT_EQ(Text(info.pPrintProcessor), "QRNPRP");
  EXPECT_EQ(Text(info.pDatatype), "RAW");
  EXPECT_EQ(Text(info.pShareName), "");
  EXPECT_EQ(info.pDevMode, nullptr);
  // The two flags set above, 0x1000 and 0x2, combined.
  EXPECT_EQ(info.Attributes, 0x1002u);

  const auto* begin = reinterpret_cast<const BYTE*>(buffer.data()) + sizeof(PRINTER_INFO_2W);
  const auto* end = buffer.data() + buffer.size();
  // The server name and the device mode are left out, as both are null for this printer.
  for (LPWSTR text :
       {info.pPrinterName, info.pShareName, info.pPortName, info.pDriverName, info.pComment,
        info.pLocation, info.pSepFile, info.pPrintProcessor, info.pDatatype, info.pParameters}) {
    ASSERT_NE(text, nullptr);
    const auto* at = reinterpret_cast<const BYTE*>(text);
    EXPECT_GE(at, begin);
    // The terminator has to fit as well: "RAW" takes (3 + 1) * 2 = 8 bytes.
    EXPECT_LE(at + (WideLength(text) + 1) * sizeof(WCHAR), end);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text) % alignof(WCHAR), 0u);
  }
}

TEST_F(SpoolerTest, PrinterBehindAServerNamesIt) {
  vq::CurrentEnvironment().printer.server = "\\\\PRINTSRV";
  // The last two bytes are one letter in UTF-8 and become a single UTF-16 unit, so the comparison
  // covers the conversion in both directions. The name already contains the server and must come
  // back as it is, without a second prefix.
  vq::CurrentEnvironment().printer.name = "\\\\PRINTSRV\\Etage 3 Drucker \xc3\xa4";
  const std::vector<BYTE> buffer = FetchLevel2();
  const auto& info = *reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  EXPECT_EQ(Text(info.pServerName), "\\\\PRINTSRV");
  EXPECT_EQ(Text(info.pPrinterName), "\\\\PRINTSRV\\Etage 3 Drucker \xc3\xa4");
}

TEST_F(SpoolerTest, TooSmallBufferStoresTheSizeAndIsLeftAlone) {
  DWORD needed = 0;
  ASSERT_FALSE(GetPrinterW(vq::MachinePrinterHandle(), 2, nullptr, 0, &needed));
  // Without a buffer the size asked for does not matter.
  DWORD withSize = 0;
  ASSERT_FALSE(GetPrinterW(vq::MachinePrinterHandle(), 2, nullptr, 4096, &withSize));
  EXPECT_EQ(withSize, needed);

  std::vector<BYTE> buffer(needed, 0xEE);
  DWORD reported = 0;
  SetLastError(ERROR_SUCCESS);
  // One byte short is enough to be refused, and nothing may be written, not even the record at the
  // front.
  EXPECT_FALSE(GetPrinterW(vq::MachinePrinterHandle(), 2, buffer.data(), needed - 1, &reported));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(reported, needed);
  EXPECT_EQ(buffer, std::vector<BYTE>(needed, 0xEE));
}

TEST_F(SpoolerTest, RefusesUnknownHandlesLevelsAndMissingSizePointer) {
  struct Case {
    const char* name;
    HANDLE printer;
    DWORD level;
    bool withNeeded;
    DWORD error;
  };
  // Its address serves as a handle that is not null but does not belong to the printer.
  int other = 0;
  const Case cases[] = {
      {"null handle", nullptr, 2, true, ERROR_INVALID_HANDLE},
      {"unknown handle", &other, 2, true, ERROR_INVALID_HANDLE},
      {"level 1", vq::MachinePrinterHandle(), 1, true, ERROR_INVALID_LEVEL},
      {"level 9", vq::MachinePrinterHandle(), 9, true, ERROR_INVALID_LEVEL},
      {"no size pointer", vq::MachinePrinterHandle(), 2, false, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> buffer(4096);
    DWORD needed = 0;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(
        GetPrinterW(c.printer, c.level, buffer.data(), 4096, c.withNeeded ? &needed : nullptr))
        << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_NE(vq::MachinePrinterHandle(), nullptr);
  // Repeated calls give the same handle, so callers may ask for it each time or keep it.
  EXPECT_EQ(vq::MachinePrinterHandle(), vq::MachinePrinterHandle());
}

}  // namespace
