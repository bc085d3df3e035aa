// Printer data with and without a key: the type and bytes of a value, the size query, a buffer
// too small, names in any case, and the calls that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment.h"
#include "win32/spooler.h"

namespace {

// Reads printer values by name alone and by key and name, against a machine that SetUp builds in
// memory. Plain values go into the printer's data and keyed ones into dataEx, and the tests check
// that the two are not mixed up. Dword stores a number low byte first, the order in which a
// little-endian machine reads it back into a DWORD. Buffers are filled with 0xEE where a test must
// show which bytes a call wrote.
vq::StoredValue Dword(std::uint32_t v) {
  return {vq::REG_DWORD,
          {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
           static_cast<BYTE>(v >> 24)}};
}

class PrinterDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vq::Environment machine;
    machine.printer.data["VQFormCount"] = Dword(2);
    machine.printer.data["VQFORMINFOREGDATA"] = {vq::REG_BINARY, {9, 0, 0, 0, 11, 0, 0, 0}};
    machine.printer.data["Empty"] = {vq::REG_BINARY, {}};
    // What a name with a lone surrogate would turn into, were it mended rather than refused.
    machine.printer.data["V\xef\xbf\xbd"] = Dword(1);
    // "Id" as UTF-16 with its NUL.
    machine.printer.dataEx["VQPresetRoot"]["VQRestrictedUserGuid"] = {vq::REG_SZ,
                                                                      {'I', 0, 'd', 0, 0, 0}};
    vq::ResetEnvironment(std::move(machine));
  }
  // Fetched when the fixture is constructed, which is before SetUp replaces the environment. The
  // tests therefore rely on the handle staying valid across a reset.
  HANDLE printer_ = vq::MachinePrinterHandle();
};

TEST_F(PrinterDataTest, SizeQueryThenReadGivesTypeAndBytes) {
  DWORD type = 0;
  DWORD needed = 0;
  // A null buffer of size 0 is the size query. It answers ERROR_MORE_DATA rather than success, but
  // still fills in the type and the size.
  EXPECT_EQ(GetPrinterDataW(printer_, u"VQFORMINFOREGDATA", &type, nullptr, 0, &needed),
            ERROR_MORE_DATA);
  EXPECT_EQ(type, vq::REG_BINARY);
  ASSERT_EQ(needed, 8u);

  // A larger buffer than needed is fine; the bytes past the value are left alone.
  std::vector<BYTE> data(12, 0xEE);
  // Cleared so that the answers of the size query cannot pass for those of this call.
  type = 0;
  needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, u"vqforminforegdata", &type, data.data(), 12, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(type, vq::REG_BINARY);
  EXPECT_EQ(needed, 8u);
  EXPECT_EQ(data, (std::vector<BYTE>{9, 0, 0, 0, 11, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));

  // The type pointer is optional.
  DWORD count = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, u"VQFormCount", nullptr, reinterpret_cast<BYTE*>(&count),
                            sizeof(count), &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(count, 2u);
}

TEST_F(PrinterDataTest, TooSmallBufferReportsTheSizeAndIsLeftAlone) {
  // One byte less than the 8 stored. The value must not be cut to fit: no byte of the buffer may
  // change.
  std::vector<BYTE> data(7, 0xEE);
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, u"VQFORMINFOREGDATA", nullptr, data.data(), 7, &needed),
            ERROR_MORE_DATA);
  EXPECT_EQ(needed, 8u);
  EXPECT_EQ(data, std::vector<BYTE>(7, 0xEE));

  std::vector<BYTE> text(5, 0xEE);
  EXPECT_EQ(GetPrinterDataExW(printer_, u"VQPresetRoot", u"VQRestrictedUserGuid", nullptr,
                              text.data(), 5, &needed),
            ERROR_MORE_DATA);
  // Two letters and the NUL at two bytes each make 6, so the 5 bytes offered would have split the
  // terminator.
  EXPECT_EQ(needed, 6u);
  EXPECT_EQ(text, std::vector<BYTE>(5, 0xEE));
}

TEST_F(PrinterDataTest, EmptyValueAnswersTheSizeQueryWithSuccess) {
  // Starts at 99 to show that the call really writes the 0.
  DWORD needed = 99;
  // Zero bytes fit into a buffer of size 0, so here the size query is already the complete read
  // and does not answer ERROR_MORE_DATA.
  EXPECT_EQ(GetPrinterDataW(printer_, u"Empty", nullptr, nullptr, 0, &needed), ERROR_SUCCESS);
  EXPECT_EQ(needed, 0u);
}

TEST_F(PrinterDataTest, KeyedValueIsFoundWithKeyAndNameInAnyCase) {
  std::vector<BYTE> text(520, 0xEE);
  DWORD type = 0;
  DWORD needed = 0;
  ASSERT_EQ(GetPrinterDataExW(printer_, u"vqpresetroot", u"VQRESTRICTEDUSERGUID", &type,
                              text.data(), 520, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(type, vq::REG_SZ);
  EXPECT_EQ(needed, 6u);
  // The string is read up to its NUL. As the rest of the buffer is 0xEE, only the terminator
  // stored with the value can end it after "Id".
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.data())), u"Id");
}

TEST_F(PrinterDataTest, MissingOrRefusedCallsGiveTheirCodes) {
  int other = 0;
  BYTE data[16] = {};
  DWORD needed = 0;
  // 0xD800 is the first half of a surrogate pair with no second half after it. If it were replaced
  // by U+FFFD, the name would match the entry stored in SetUp and the call would succeed.
  const char16_t lone[] = {u'V', 0xD800, 0};
  auto plain = [](HANDLE h, LPCWSTR name, LPBYTE buffer, DWORD size, LPDWORD n) {
    return GetPrinterDataW(h, name, nullptr, buffer, size, n);
  };
  auto keyed = [](HANDLE h, LPCWSTR key, LPCWSTR name, LPBYTE buffer, DWORD size, LPDWORD n) {
    return GetPrinterDataExW(h, key, name, nullptr, buffer, size, n);
  };
  EXPECT_EQ(plain(printer_, u"NoSuchValue", data, 16, &needed), ERROR_FILE_NOT_FOUND);
  // The trailing space counts as part of the name; it is not trimmed away.
  EXPECT_EQ(plain(printer_, u"VQFormCount ", data, 16, &needed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(plain(printer_, lone, data, 16, &needed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(plain(nullptr, u"VQFormCount", data, 16, &needed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(plain(&other, u"VQFormCount", data, 16, &needed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(plain(printer_, nullptr, data, 16, &needed), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(plain(printer_, u"VQFormCount", data, 16, nullptr), ERROR_INVALID_PARAMETER);
  // A null buffer is accepted only as a size query; together with a size of 16 it is an invalid
  // parameter.
  EXPECT_EQ(plain(printer_, u"VQFormCount", nullptr, 16, &needed), ERROR_INVALID_PARAMETER);

  EXPECT_EQ(keyed(printer_, u"NoSuchKey", u"VQRestrictedUserGuid", data, 16, &needed),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(keyed(printer_, u"VQPresetRoot", u"NoSuchValue", data, 16, &needed),
            ERROR_FILE_NOT_FOUND);
  // Values without a key are not values of a key.
  EXPECT_EQ(keyed(printer_, u"", u"VQFormCount", data, 16, &needed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(keyed(&other, u"VQPresetRoot", u"VQRestrictedUserGuid", data, 16, &needed),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(keyed(printer_, nullptr, u"VQRestrictedUserGuid", data, 16, &needed),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(keyed(printer_, u"VQPresetRoot", nullptr, data, 16, &needed), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(keyed(printer_, u"VQPresetRoot", u"VQRestrictedUserGuid", data, 16, nullptr),
            ERROR_INVALID_PARAMETER);
}

}  // namespace
