// Modules of the driver directory: loading and handles, the string library's tables, resource
// lookup and enumeration, and the exports the host gives.
#include "win32/modules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment.h"
#include "win32/module.h"
#include "win32/text.h"

namespace {

// Loads modules from a simulated driver directory and checks their handles, string resources and
// exports. ModulesTest puts string tables into the environment before a test; Load opens a module
// and remembers it for TearDown, and Block reads one string block back as raw bytes or as an error
// text. Order matters here: a loaded module keeps the tables it was loaded with, so changes to
// them have to come before Load, while removing an export reaches modules already loaded. W
// converts names from UTF-8 for the wide calls.
std::u16string W(const std::string& text) { return vq::Utf8ToUtf16(text); }

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vq::Environment machine = vq::Environment::Default();
    machine.driver.strings[1033] = {{160, "A"}, {174, "Unknown user"}, {175, "Z"}};
    machine.driver.strings[1036] = {{174, "Inconnu"}};
    vq::ResetEnvironment(machine);
  }
  // Exports are set through a call of their own, and passing null removes one again, so that it
  // does not reach the next test.
  void TearDown() override {
    for (HMODULE module : loaded_) FreeLibrary(module);
    vq::SetModuleExport("QRNEVT.DLL", "VDisplayDialog", nullptr);
  }

  HMODULE Load(const std::string& name) {
    const HMODULE module = LoadLibraryExW(W(name).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    // One entry for each successful load, repeats included, so TearDown gives back as many
    // references as were taken.
    if (module != nullptr) loaded_.push_back(module);
    return module;
  }

  // The bytes of a resource, or "error N".
  static std::string Block(HMODULE module, WORD block, WORD language) {
    const HRSRC found = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(block), language);
    if (found == nullptr) return "error " + std::to_string(GetLastError());
    // The size is passed because the block is UTF-16 and full of zero bytes, at which a plain C
    // string would end.
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return data == nullptr ? "no data" : std::string(data, SizeofResource(module, found));
  }

 private:
  std::vector<HMODULE> loaded_;
};

// A string's block is its number / 16 + 1, so 174 / 16 + 1 = 11. An entry is a 16-bit count
// followed by that many UTF-16 units with no terminator, and a missing string is a count of 0. In
// English, 160 takes 4 bytes, the 13 gaps 26, the 12 units of 174 take 2 + 24 = 26 and 175 takes
// 4, which makes 60.
TEST_F(ModulesTest, StringBlocksHoldSixteenCountedStrings) {
  const HMODULE library = Load("C:\\VQ\\DRIVER\\QRNSTR.DLL");
  ASSERT_NE(library, nullptr);
  // String 174 is block 11, entry 14; 160 and 175 are the block's first and last entries.
  const std::string expected = std::string(
                                   "\x01\x00"
                                   "A\x00",
                                   4) +
                               std::string(26, '\0') +
                               std::string(
                                   "\x0c\x00"
                                   "U\0n\0k\0n\0o\0w\0n\0 \0u\0s\0e\0r\0",
                                   26) +
                               std::string(
                                   "\x01\x00"
                                   "Z\x00",
                                   4);
  EXPECT_EQ(Block(library, 11, 1033), expected);
  // Fourteen empty entries take 28 bytes, string 174 takes 2 + 7 * 2 = 16 and the last empty entry
  // 2, which makes the 46 that other tests check for.
  EXPECT_EQ(Block(library, 11, 1036), std::string(28, '\0') +
                                          std::string("\x07\x00"
                                                      "I\0n\0c\0o\0n\0n\0u\0",
                                                      16) +
                                          std::string(2, '\0'));
}

TEST_F(ModulesTest, LookupFailuresNameWhatIsMissing) {
  const HMODULE library = Load("QRNSTR.DLL");
  const HMODULE plugin = Load("QRNREN.DLL");
  ASSERT_NE(library, nullptr);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(Block(library, 11, 0x0407), "error 1815");  // the block exists in other languages
  EXPECT_EQ(Block(library, 1, 1033), "error 1814");
  EXPECT_EQ(Block(plugin, 11, 1033), "error 1812");  // a module without resources
  SetLastError(0);
  EXPECT_EQ(FindResourceExW(library, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), 1033), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  // "#6" and "#11" are the same numbers as text.
  EXPECT_NE(FindResourceExW(library, u"#6", u"#11", 1033), nullptr);
  EXPECT_EQ(FindResourceExW(library, u"#6", u"#x1", 1033), nullptr);
  // FindResourceW takes the user's language when the block has it.
  vq::CurrentEnvironment().system.uiLanguage = 1036;
  // FindResourceW takes the name before the type, the reverse of FindResourceExW. The French block
  // has 46 bytes and the English one 60, so the size tells which was found.
  const HRSRC french = FindResourceW(library, MAKEINTRESOURCEW(11), RT_STRING);
  EXPECT_EQ(SizeofResource(library, french), 46u);
}

// Numbered resources arrive as small integers in the pointer argument, so the collectors store the
// value and do not read through it. TRUE asks for the next item.
BOOL CollectType(HMODULE, LPWSTR type, LONG_PTR param) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(param)->push_back(reinterpret_cast<ULONG_PTR>(type));
  return TRUE;
}
BOOL CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(param)->push_back(reinterpret_cast<ULONG_PTR>(name));
  return TRUE;
}
BOOL CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(param)->push_back(language);
  return TRUE;
}
// FALSE ends the enumeration, which makes the enumerating call itself fail with
// ERROR_RESOURCE_ENUM_USER_STOP.
BOOL StopAtFirst(HMODULE, LPWSTR, LONG_PTR param) {
  ++*reinterpret_cast<int*>(param);
  return FALSE;
}

TEST_F(ModulesTest, EnumerationWalksTypesNamesAndLanguagesInOrder) {
  // Has to come before Load. String 5 lands in block 5 / 16 + 1 = 1.
  vq::CurrentEnvironment().driver.strings[1031] = {{5, "x"}};
  const HMODULE library = Load("QRNSTR.DLL");
  std::vector<ULONG_PTR> seen;
  EXPECT_TRUE(EnumResourceTypesW(library, CollectType, reinterpret_cast<LONG_PTR>(&seen)));
  EXPECT_EQ(seen, (std::vector<ULONG_PTR>{6}));
  seen.clear();
  EXPECT_TRUE(
      EnumResourceNamesW(library, RT_STRING, CollectName, reinterpret_cast<LONG_PTR>(&seen)));
  // Block 11 is listed once although two languages have it.
  EXPECT_EQ(seen, (std::vector<ULONG_PTR>{1, 11}));
  seen.clear();
  EXPECT_TRUE(EnumResourceLanguagesW(library, RT_STRING, MAKEINTRESOURCEW(11), CollectLanguage,
                                     reinterpret_cast<LONG_PTR>(&seen)));
  EXPECT_EQ(seen, (std::vector<ULONG_PTR>{1033, 1036}));

  int calls = 0;
  EXPECT_FALSE(EnumResourceTypesW(library, StopAtFirst, reinterpret_cast<LONG_PTR>(&calls)));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_ENUM_USER_STOP);
  // The callback has no vector to write to here; block 2 does not exist, so there is nothing to
  // call it for.
  EXPECT_FALSE(EnumResourceLanguagesW(library, RT_STRING, MAKEINTRESOURCEW(2), CollectLanguage, 0));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_FALSE(EnumResourceNamesW(library, RT_STRING, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ModulesTest, OnlyListedFilesOfTheDriverDirectoryLoad) {
  struct Case {
    const char* name;
    bool loads;
  };
  // A bare name or a path straight into C:\VQ\DRIVER loads, and case, slash style and a left-out
  // extension make no difference. DRIVERX begins with the directory's name but is another
  // directory, so comparing only the leading letters would not do.
  const Case cases[] = {
      {"QRNSTR.DLL", true},
      {"qrnstr.dll", true},
      {"qrnstr", true},  // ".DLL" implied
      {"c:\\vq\\driver\\QrnStr.Dll", true},
      {"C:/VQ/DRIVER/QRNSTR.DLL", true},
      {"UNIDRV.DLL", true},  // the driver file itself
      {"C:\\OTHER\\QRNSTR.DLL", false},
      {"C:\\VQ\\DRIVER\\SUB\\QRNSTR.DLL", false},
      {"C:\\VQ\\DRIVERX\\QRNSTR.DLL", false},
      {"C:\\VQ\\DRIVER\\", false},
      {"QRNPCL.GPD", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The failing rows expect the same code, so an old value must not carry over from the row
    // before.
    SetLastError(0);
    const HMODULE module = Load(c.name);
    EXPECT_EQ(module != nullptr, c.loads) << c.name;
    if (!c.loads) {
      EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << c.name;
    }
  }
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ModulesTest, HandlesAreCountedAndNameTheirFile) {
  // LoadLibraryW is called directly because this test frees the references itself; through Load,
  // TearDown would free them again.
  const HMODULE first = LoadLibraryW(u"QRNSTR.DLL");
  const HMODULE second = LoadLibraryW(u"c:\\vq\\driver\\qrnstr.dll");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  WCHAR path[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(first, path, MAX_PATH), 23u);
  EXPECT_EQ(vq::Utf16ToUtf8(path), "C:\\VQ\\DRIVER\\QRNSTR.DLL");

  // Both loads gave one handle with two references, so it still works after the first free.
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_NE(FindResourceExW(first, RT_STRING, MAKEINTRESOURCEW(11), 1033), nullptr);
  EXPECT_TRUE(FreeLibrary(first));
  // The last reference is gone: the handle is dead everywhere.
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(FindResourceExW(first, RT_STRING, MAKEINTRESOURCEW(11), 1033), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetModuleFileNameW(first, path, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModulesTest, MadeUpHandlesAndResourcesAreRefused) {
  int bogus = 0;
  const HMODULE library = Load("QRNSTR.DLL");
  const HMODULE plugin = Load("QRNREN.DLL");
  const HRSRC block = FindResourceExW(library, RT_STRING, MAKEINTRESOURCEW(11), 1033);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GetProcAddress(&bogus, "VDisplayDialog"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(LoadResource(library, &bogus), nullptr);
  EXPECT_EQ(LoadResource(plugin, block), nullptr);  // a resource of another module
  EXPECT_EQ(SizeofResource(&bogus, block), 0u);
  EXPECT_EQ(LockResource(&bogus), nullptr);
  EXPECT_FALSE(EnumResourceTypesW(&bogus, CollectType, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ModulesTest, LoadedModulesKeepWhatTheyWereLoadedWith) {
  const HMODULE before = Load("QRNSTR.DLL");
  // The new machine has string 174 in English but not in French, so its block 11 exists without
  // that language. The handle loaded earlier still answers from the old tables.
  vq::Environment machine = vq::Environment::Default();
  machine.driver.strings[1033] = {{174, "Someone"}};
  vq::ResetEnvironment(machine);
  const HMODULE after = Load("QRNSTR.DLL");
  ASSERT_NE(after, nullptr);
  EXPECT_NE(before, after);
  EXPECT_EQ(Block(before, 11, 1036).size(), 46u);
  EXPECT_EQ(Block(after, 11, 1036), "error 1815");
}

LONG_PTR DisplayDialog() { return 42; }

TEST_F(ModulesTest, ModulesExportOnlyWhatTheHostGave) {
  vq::SetModuleExport("qrnevt.dll", "VDisplayDialog", &DisplayDialog);
  const HMODULE events = Load("C:\\VQ\\DRIVER\\QRNEVT.DLL");
  ASSERT_NE(events, nullptr);
  const FARPROC function = GetProcAddress(events, "VDisplayDialog");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function(), 42);
  EXPECT_EQ(GetProcAddress(events, "vdisplaydialog"), nullptr);  // export names keep their case
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(events, reinterpret_cast<LPCSTR>(1)), nullptr);  // by ordinal
  EXPECT_EQ(GetProcAddress(Load("QRNSTR.DLL"), "VDisplayDialog"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "VDisplayDialog"), nullptr);

  // Takes effect on a module that is already loaded, unlike a change to the string tables.
  vq::SetModuleExport("QRNEVT.DLL", "VDisplayDialog", nullptr);
  EXPECT_EQ(GetProcAddress(events, "VDisplayDialog"), nullptr);
}

TEST_F(ModulesTest, MachineWithoutEventLibraryCannotLoadIt) {
  // A registered export alone does not make the module loadable.
  vq::SetModuleExport("QRNEVT.DLL", "VDisplayDialog", &DisplayDialog);
  vq::CurrentEnvironment().driver.eventLibrary = false;
  EXPECT_EQ(Load("QRNEVT.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  vq::CurrentEnvironment().driver.eventLibrary = true;
  // This library needs both to load: being present and being named in this list. Here the first
  // holds and the second does not.
  vq::CurrentEnvironment().driver.dependentFiles = {"QRNREN.DLL"};
  EXPECT_EQ(Load("QRNEVT.DLL"), nullptr);  // available, but not one of the driver's files
}

}  // namespace
