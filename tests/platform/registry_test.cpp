// The registry: keys by full path, handles and their rights, value sizes, and the 8-bit text
// form the job counter is kept in.
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "environment.h"
#include "win32/text.h"

namespace {

using vq::CurrentEnvironment;
using vq::StoredValue;

// Checks the registry calls from two sides: through handles, and through the registry map of the
// current environment, where a key is stored under its full path with the root's name in front.
// Each test starts on a fresh environment with an empty registry. SetUp notes how many keys are
// open and TearDown expects the same number, so a test must close what it opens, even after the
// environment has been replaced.
constexpr char kCounterKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\tolvek";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vq::ResetEnvironment(vq::Environment{});
    openBefore_ = vq::OpenRegistryKeys();
  }
  void TearDown() override {
    // An observer may hold references to locals of the test body, which are gone by now, so it
    // must not outlive the test.
    vq::SetRegistryWriteObserver({});
    EXPECT_EQ(vq::OpenRegistryKeys(), openBefore_) << "a test left a key open";
  }

  // Creates or opens a key below HKEY_LOCAL_MACHINE; the caller must close the handle it gets. The
  // check is an EXPECT because the ASSERT macros of GoogleTest cannot be used in a function that
  // returns a value.
  static HKEY Create(LPCWSTR subKey, REGSAM access, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              access, nullptr, &key, disposition),
              ERROR_SUCCESS);
    return key;
  }
  // Takes a string_view so that NULs inside the bytes count. A literal with NULs in it needs its
  // length given, as the view would otherwise end at the first one.
  static LONG SetBytes(HKEY key, LPCWSTR name, DWORD type, std::string_view bytes) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  }

 private:
  size_t openBefore_ = 0;
};

TEST_F(RegistryTest, CreateThenOpenReportsDispositionAndComparesWithoutCase) {
  DWORD disposition = 0;
  HKEY created = Create(u"SOFTWARE\\Corvane\\tolvek\\", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The trailing backslash is not part of the name, and the key exists without any value.
  const auto stored = CurrentEnvironment().registry.find(kCounterKey);
  ASSERT_NE(stored, CurrentEnvironment().registry.end());
  // The entry keeps the spelling used at creation, which the later calls in other case must not
  // change.
  EXPECT_EQ(stored->first, kCounterKey);
  EXPECT_TRUE(stored->second.empty());

  HKEY again = Create(u"software\\CORVANE\\Tolvek", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // Opening the same key twice gives two handles, and each has to be closed on its own.
  EXPECT_NE(again, created);
  EXPECT_EQ(CurrentEnvironment().registry.size(), 1u);

  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\corvane\\TOLVEK", 0, KEY_READ, &opened),
            ERROR_SUCCESS);
  for (HKEY key : {created, again, opened}) EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, OpenFindsStoredKeysAndTheirAncestorsOnly) {
  // The index operator alone adds the key, without values. Its parents get no entry of their own,
  // so finding them depends on the path below them.
  CurrentEnvironment().registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT"];
  struct Case {
    const char16_t* subKey;
    LONG result;
  };
  // A doubled or leading backslash leaves an empty part in the path. That is reported as an
  // invalid parameter, not as a key that was not found.
  const Case cases[] = {
      {u"SOFTWARE\\Microsoft\\Windows NT", ERROR_SUCCESS},
      {u"software\\microsoft", ERROR_SUCCESS},     // implied by the key below it
      {u"SOFTWARE\\Micro", ERROR_FILE_NOT_FOUND},  // a prefix, not an ancestor
      {u"SOFTWARE\\Microsoft\\Windows", ERROR_FILE_NOT_FOUND},
      {u"SOFTWARE\\Microsoft\\Windows NT\\Winlogon", ERROR_FILE_NOT_FOUND},
      {u"SOFTWARE\\\\Microsoft", ERROR_INVALID_PARAMETER},
      {u"\\SOFTWARE", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Starts as something other than null, so that the check below proves a failed open sets the
    // handle to null.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.subKey, 0, KEY_READ, &key), c.result)
        << vq::Utf16ToUtf8(c.subKey);
    if (c.result == ERROR_SUCCESS) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(key, nullptr);
    }
  }
  // The same key under the other root does not exist.
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, QueryReportsSizeAndMoreDataWithoutWritingPastTheBuffer) {
  HKEY key = Create(u"SOFTWARE\\Corvane\\tolvek", KEY_ALL_ACCESS);
  // Three letters and the NUL as UTF-16, low byte first: four units of two bytes make the 8 bytes.
  ASSERT_EQ(SetBytes(key, u"Name", vq::REG_SZ, std::string_view("a\0b\0c\0\0\0", 8)),
            ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  // With a null buffer the query succeeds and gives the size; ERROR_MORE_DATA is kept for a buffer
  // that is too small.
  EXPECT_EQ(RegQueryValueExW(key, u"NAME", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, vq::REG_SZ);
  EXPECT_EQ(size, 8u);

  std::array<BYTE, 8> buffer;
  buffer.fill(0xEE);
  // The size goes in as the room available, 5, and comes back as the room needed, 8.
  size = 5;
  type = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, buffer.data(), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, vq::REG_SZ);
  // Byte 5 is the first one past the room the call was told about, so it must still hold the fill.
  EXPECT_EQ(buffer[5], 0xEE);

  // The size still holds the 8 from the failed call and now serves as the room available.
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string("a\0b\0c\0\0\0", 8));

  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, buffer.data(), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, NullAndEmptyNamesAreTheDefaultValue) {
  HKEY key = Create(u"SOFTWARE\\Corvane", KEY_ALL_ACCESS);
  ASSERT_EQ(SetBytes(key, nullptr, vq::REG_DWORD, std::string_view("\x07\0\0\0", 4)),
            ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value;
  // Written under a null name and read under an empty one: both must reach the same value. The
  // bytes 7, 0, 0, 0 read as 7, low byte first.
  EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(RegDeleteValueW(key, u""), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// The job counter is a 5-byte REG_SZ holding 8-bit digits: it must come back byte for byte and
// be marked so that it is written out again as 8-bit text.
TEST_F(RegistryTest, NarrowTextValueRoundTrips) {
  HKEY key = Create(u"SOFTWARE\\Corvane\\tolvek\\", KEY_ALL_ACCESS);
  const std::string_view counter("1\0\0\0\0", 5);
  ASSERT_EQ(SetBytes(key, u"iJobCount", vq::REG_SZ, counter), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // The name is given in lower case on purpose. If case mattered here, the index operator would
  // add a new entry and the comparison of the bytes would fail.
  const StoredValue& stored = CurrentEnvironment().registry[kCounterKey]["ijobcount"];
  EXPECT_TRUE(stored.narrowText);
  EXPECT_EQ(std::string(stored.data.begin(), stored.data.end()), counter);

  ASSERT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\tolvek\\", 0, KEY_ALL_ACCESS, &key),
      ERROR_SUCCESS);
  // Filled with 'x' so that the four NULs compared below must come from the call.
  char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
  DWORD type = 0, size = sizeof buffer;
  EXPECT_EQ(
      RegQueryValueExW(key, u"iJobCount", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, vq::REG_SZ);
  EXPECT_EQ(std::string_view(buffer, size), counter);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, TextFormIsDecidedByTheBytes) {
  struct Case {
    const char* name;
    DWORD type;
    std::string_view bytes;
    bool narrow;
  };
  // Text counts as narrow when its size is odd or when no 16-bit unit at an even offset is zero.
  // In "a\0\0b" the zeros lie at offsets 1 and 2, so the units are a,0 and 0,b and neither is
  // zero. The wide literal is written in two pieces because "\02" would be read as one octal
  // escape.
  const Case cases[] = {
      {"odd size", vq::REG_SZ, std::string_view("12\0", 3), true},
      {"no wide NUL", vq::REG_SZ, std::string_view("12\0a", 4), true},
      {"NUL only at an odd offset", vq::REG_SZ, std::string_view("a\0\0b", 4), true},
      {"wide text", vq::REG_SZ,
       std::string_view("1\0"
                        "2\0\0\0",
                        6),
       false},
      {"binary of odd size", vq::REG_BINARY, std::string_view("\x01\x02\x03", 3), false},
  };
  HKEY key = Create(u"SOFTWARE\\Corvane", KEY_ALL_ACCESS);
  for (const Case& c : cases) {
    // Every case overwrites the same value, so the flag has to be decided anew on each write: the
    // wide text follows three narrow ones and must clear it.
    ASSERT_EQ(SetBytes(key, u"v", c.type, c.bytes), ERROR_SUCCESS) << c.name;
    const StoredValue& stored =
        CurrentEnvironment().registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane"]["v"];
    EXPECT_EQ(stored.narrowText, c.narrow) << c.name;
    EXPECT_EQ(stored.type, c.type) << c.name;
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, RightsOfTheHandleDecide) {
  // Stored directly in the map, so the test needs no handle with write access to prepare it.
  CurrentEnvironment().registry[kCounterKey]["iJobCount"] = StoredValue{vq::REG_SZ, {'1', 0, 0}};
  HKEY reader = nullptr, writer = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\tolvek", 0, KEY_READ, &reader),
            ERROR_SUCCESS);
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\tolvek", 0, KEY_SET_VALUE, &writer),
      ERROR_SUCCESS);

  EXPECT_EQ(SetBytes(reader, u"iJobCount", vq::REG_SZ, "2"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(reader, u"iJobCount"), ERROR_ACCESS_DENIED);
  DWORD size = 0;
  // KEY_SET_VALUE by itself does not allow reading, not even a size query.
  EXPECT_EQ(RegQueryValueExW(writer, u"iJobCount", nullptr, nullptr, nullptr, &size),
            ERROR_ACCESS_DENIED);
  // Three bytes as at the start: neither the refused write nor the refused delete touched the
  // value.
  EXPECT_EQ(CurrentEnvironment().registry[kCounterKey]["iJobCount"].data.size(), 3u);

  // Creating below a key needs KEY_CREATE_SUB_KEY on it; opening does not.
  HKEY sub = nullptr;
  DWORD disposition = 0;
  EXPECT_EQ(RegCreateKeyExW(reader, u"Sub", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                            &sub, &disposition),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(sub, nullptr);
  EXPECT_FALSE(CurrentEnvironment().registry.contains(std::string(kCounterKey) + "\\Sub"));
  // An empty subkey opens the same key again. The new handle has the rights asked for here, not
  // those of reader, so the write that follows succeeds.
  EXPECT_EQ(RegOpenKeyExW(reader, u"", 0, KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
  EXPECT_EQ(SetBytes(sub, u"iJobCount", vq::REG_SZ, std::string_view("2\0", 2)), ERROR_SUCCESS);

  for (HKEY key : {reader, writer, sub}) EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ClosedAndUnknownHandlesAreRefused) {
  HKEY first = Create(u"SOFTWARE\\Corvane", KEY_ALL_ACCESS);
  ASSERT_EQ(RegCloseKey(first), ERROR_SUCCESS);
  // A handle opened later must not take the closed one's place.
  HKEY second = Create(u"SOFTWARE\\Corvane", KEY_ALL_ACCESS);
  EXPECT_NE(second, first);

  DWORD size = 0;
  HKEY sub = nullptr;
  // A handle already closed, a null one and one that was never given out must all be refused
  // alike, also when closing.
  for (HKEY bad : {first, static_cast<HKEY>(nullptr), reinterpret_cast<HKEY>(0x12345)}) {
    EXPECT_EQ(RegQueryValueExW(bad, u"v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetBytes(bad, u"v", vq::REG_BINARY, "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValueW(bad, u"v"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(bad, u"", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);
  // The predefined keys may be closed and stay usable.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane", 0, KEY_READ, &sub),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
}

TEST_F(RegistryTest, RefusesWhatCannotBeStored) {
  HKEY key = Create(u"SOFTWARE\\Corvane", KEY_ALL_ACCESS);
  // A null pointer cannot supply the 4 bytes announced.
  EXPECT_EQ(RegSetValueExW(key, u"v", 0, vq::REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  // Values belong to named keys; the roots could not be written out and read back.
  EXPECT_EQ(SetBytes(HKEY_LOCAL_MACHINE, u"v", vq::REG_BINARY, "x"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(key, nullptr, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                            &sub, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyExW(key, u"A\\\\B", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                            &sub, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(sub, nullptr);
  // Only the key made at the start is there; the refused calls left no entry behind.
  EXPECT_EQ(CurrentEnvironment().registry.size(), 1u);

  // A handle whose key went away with the machine it was opened on.
  vq::ResetEnvironment(vq::Environment{});
  // The handle is still open although its key is gone, hence ERROR_KEY_DELETED and not
  // ERROR_INVALID_HANDLE. The write must not bring the key back, and the handle must still be
  // closed.
  EXPECT_EQ(SetBytes(key, u"v", vq::REG_BINARY, "x"), ERROR_KEY_DELETED);
  EXPECT_TRUE(CurrentEnvironment().registry.empty());
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ObserverSeesEachChange) {
  std::vector<std::string> seen;
  // Turns each change into one line of kind, key, value name and data size, so that order and
  // content can be compared at once.
  vq::SetRegistryWriteObserver([&seen](const vq::RegistryWrite& write) {
    seen.push_back(std::to_string(static_cast<int>(write.kind)) + " " + write.key + " " +
                   write.valueName + " " + std::to_string(write.value.data.size()));
  });
  HKEY key = Create(u"SOFTWARE\\Corvane\\tolvek\\", KEY_ALL_ACCESS);
  HKEY again = Create(u"SOFTWARE\\Corvane\\tolvek", KEY_ALL_ACCESS);  // not a change
  ASSERT_EQ(SetBytes(key, u"iJobCount", vq::REG_SZ, std::string_view("1\0\0\0\0", 5)),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, u"iJobCount"), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
  const std::string k = kCounterKey;
  // Kind 0 is the creation of the key, 1 the write and 2 the delete. A creation has no value name,
  // which leaves two spaces before its size, and the key is reported without the trailing
  // backslash.
  EXPECT_EQ(seen, (std::vector<std::string>{"0 " + k + "  0", "1 " + k + " iJobCount 5",
                                            "2 " + k + " iJobCount 0"}));
}

// Two threads of one process write the same value while a third reads it: every read must see
// one whole value.
TEST_F(RegistryTest, ConcurrentWritersNeverTearAValue) {
  HKEY key = Create(u"SOFTWARE\\Corvane", KEY_ALL_ACCESS);
  // The two values differ in letter and in length, so a mix shows up either way, for instance the
  // size of one with the bytes of the other.
  const std::string a(64, 'a'), b(200, 'b');
  auto writer = [key](const std::string& bytes) {
    for (int i = 0; i < 2000; ++i) SetBytes(key, u"v", vq::REG_BINARY, bytes);
  };
  // Each thread gets its own copy of the string, as std::thread copies its arguments.
  std::thread first(writer, a), second(writer, b);
  int torn = 0;
  for (int i = 0; i < 2000; ++i) {
    std::array<BYTE, 256> buffer{};
    DWORD size = buffer.size();
    // The reader may run before the first write, when the value does not exist yet; such a pass is
    // skipped. The 256 bytes have room for the longer value of 200.
    if (RegQueryValueExW(key, u"v", nullptr, nullptr, buffer.data(), &size) != ERROR_SUCCESS) {
      continue;
    }
    const std::string read(buffer.begin(), buffer.begin() + size);
    if (read != a && read != b) ++torn;
  }
  // Both writers use the key, so they must have ended before it is closed.
  first.join();
  second.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

}  // namespace
