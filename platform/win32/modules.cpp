// Modules are records of the machine's driver files, taken when the file is loaded: what a
// loaded module holds does not change when the machine is replaced under it, as a mapped file
// does not change on disk. Handles are the records' addresses, but every call looks the handle
// up among the live records before it touches one, so a stale or made-up handle is refused.
#include "win32/modules.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "environment.h"
#include "win32/system.h"
#include "win32/text.h"

namespace {

constexpr std::string_view kStringLibrary = "QRNSTR.DLL";
constexpr std::string_view kEventLibrary = "QRNEVT.DLL";
constexpr WORD kStringType = 6;
// String number n sits in block n / 16 + 1 at entry n % 16: string 100 is entry 4 of block 7.
constexpr size_t kStringsPerBlock = 16;
constexpr size_t kMaxStringUnits = 0xFFFF;  // the length prefix is 16 bits

// Folds ASCII letters only, so the bytes of longer UTF-8 characters pass through unchanged and the
// C locale plays no part.
char FoldChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A path that ends in a separator gives an empty name, which ListedFile skips.
std::string_view FileNamePart(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The address of a record is handed out as its HRSRC and the address of its data as its HGLOBAL,
// so neither may move or be refilled once the module is in the table.
struct Resource {
  WORD type = 0;
  WORD name = 0;
  WORD language = 0;
  std::vector<BYTE> data;
};

struct LoadedModule {
  std::string fileName;  // as the machine lists it
  std::u16string path;   // the full platform path
  // Ordered by type, then name, then language: the order in which enumeration reports them.
  std::map<std::tuple<WORD, WORD, WORD>, Resource> resources;
  // Starts at 1 for the load that creates the record. Each further load of the same contents adds
  // one and each FreeLibrary takes one away.
  size_t references = 1;
};

// The lock guards both maps. Exports are keyed by file name and not by handle, so they can be set
// before a file is loaded and remain after it is freed.
struct ModuleTable {
  std::mutex lock;
  std::map<HMODULE, std::unique_ptr<LoadedModule>> modules;
  // Upper-case file name -> export name -> function.
  std::map<std::string, std::map<std::string, FARPROC>> exports;
};

ModuleTable& Table() {
  static ModuleTable* table = new ModuleTable;  // never destroyed: callable during exit
  return *table;
}

// The caller must hold the table's lock, and the pointer is good only while it is held, since
// FreeLibrary may destroy the record. The handle serves purely as a key and is not dereferenced
// here.
LoadedModule* Find(ModuleTable& table, HMODULE handle) {
  const auto found = table.modules.find(handle);
  return found == table.modules.end() ? nullptr : found->second.get();
}

// A string table block: for each of its sixteen strings a 16-bit count of UTF-16 units, then
// the units, without a NUL.
std::vector<BYTE> StringBlock(const std::map<UINT, std::string>& strings, UINT block) {
  std::vector<BYTE> data;
  for (UINT entry = 0; entry < kStringsPerBlock; ++entry) {
    std::u16string text;
    // Blocks count from 1, hence block - 1: entry 4 of block 7 is 6 * 16 + 4 = 100. A number
    // without a string still writes a count of 0, which keeps the later entries in their places.
    const auto found = strings.find((block - 1) * kStringsPerBlock + entry);
    if (found != strings.end()) text = vq::Utf8ToUtf16(found->second);
    // A longer text would not fit its 16-bit count, and a reader stepping from count to count
    // would then lose its place.
    if (text.size() > kMaxStringUnits) text.resize(kMaxStringUnits);
    const auto units = static_cast<WORD>(text.size());
    // Counts and units are both written low byte first: "Hi" becomes 02 00 48 00 69 00.
    data.push_back(static_cast<BYTE>(units & 0xFF));
    data.push_back(static_cast<BYTE>(units >> 8));
    for (char16_t unit : text) {
      data.push_back(static_cast<BYTE>(unit & 0xFF));
      data.push_back(static_cast<BYTE>(unit >> 8));
    }
  }
  return data;
}

// Builds one resource per language and block that has at least one string. The first string met in
// a block builds the whole block, and the others find it done.
void AddStringTables(const vq::DriverSettings& driver, LoadedModule& module) {
  for (const auto& [language, strings] : driver.strings) {
    for (const auto& [number, text] : strings) {
      // String numbers are 16-bit identifiers; a larger one can never be asked for.
      if (number > 0xFFFF) continue;
      const auto block = static_cast<WORD>(number / kStringsPerBlock + 1);
      Resource& resource = module.resources[{kStringType, block, language}];
      // A built block holds at least its sixteen 2-byte counts, 32 bytes, so empty data means that
      // the lookup above has just created the record.
      if (!resource.data.empty()) continue;
      resource.type = kStringType;
      resource.name = block;
      resource.language = language;
      resource.data = StringBlock(strings, block);
    }
  }
}

// Adds a backslash only where the directory lacks one, so a directory written with or without it
// gives the same path. SameContents compares these paths exactly.
std::string FullPath(const std::string& directory, std::string_view file) {
  std::string path = directory;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += file;
  return path;
}

// The listed file that `requested` names: a bare file name (".DLL" implied without an
// extension) or a full path in the driver directory, case ignored either way.
std::optional<std::string> ListedFile(const vq::DriverSettings& driver, std::string requested) {
  std::string name;
  if (requested.find_first_of("\\/:") == std::string::npos) {
    // Only a bare name gets the implied extension, and only when it has no dot at all: "qrnstr"
    // becomes "QRNSTR.DLL", while "qrnstr.x" stays as it is. A full path must spell its extension
    // out.
    if (requested.find('.') == std::string::npos) requested += ".DLL";
    name = Upper(requested);
  } else {
    std::string_view directory = driver.directory;
    while (!directory.empty() && IsSeparator(directory.back())) directory.remove_suffix(1);
    // The 2 stands for the separator and at least one character of file name. The check also keeps
    // the indexing below inside the requested path.
    if (directory.empty() || requested.size() < directory.size() + 2) return std::nullopt;
    for (size_t i = 0; i < directory.size(); ++i) {
      const char a = requested[i];
      const char b = directory[i];
      // Either slash matches the other, so a path typed with forward slashes still finds a
      // directory set with backslashes.
      if (!(IsSeparator(a) && IsSeparator(b)) && FoldChar(a) != FoldChar(b)) return std::nullopt;
    }
    if (!IsSeparator(requested[directory.size()])) return std::nullopt;
    const std::string_view rest = std::string_view(requested).substr(directory.size() + 1);
    // A further separator would name a subfolder, and only files directly in the directory are
    // listed.
    if (rest.find_first_of("\\/:") != std::string_view::npos) return std::nullopt;
    name = Upper(rest);
  }
  // This library counts as absent while the setting is off, even if the driver's file list names
  // it.
  if (name == kEventLibrary && !driver.eventLibrary) return std::nullopt;
  std::vector<std::string> files = driver.dependentFiles;
  files.insert(files.begin(), driver.path);
  for (const std::string& file : files) {
    const std::string_view listed = FileNamePart(file);
    // Returns the machine's own spelling, not the caller's, so requests that differ only in case
    // lead to the same path and thus to the same module. The driver's own path is tried before its
    // dependent files.
    if (!listed.empty() && Upper(listed) == name) return std::string(listed);
  }
  return std::nullopt;
}

bool SameContents(const LoadedModule& a, const LoadedModule& b) {
  // The sizes must be compared first: std::equal is given no end for the second range and would
  // read past it if b had fewer resources. The file name and the reference count take no part.
  if (a.path != b.path || a.resources.size() != b.resources.size()) return false;
  return std::equal(a.resources.begin(), a.resources.end(), b.resources.begin(),
                    [](const auto& x, const auto& y) {
                      return x.first == y.first && x.second.data == y.second.data;
                    });
}

// A type or name as a resource number: MAKEINTRESOURCEW values and "#number" text.
std::optional<WORD> ResourceNumber(LPCWSTR id) {
  if (id == nullptr) return std::nullopt;
  // Tested before any character is read, because such a value is a number carried in the pointer
  // and does not point at text.
  if (IS_INTRESOURCE(id)) return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(id));
  if (id[0] != u'#' || id[1] == u'\0') return std::nullopt;
  unsigned long value = 0;
  for (size_t i = 1; id[i] != u'\0'; ++i) {
    // At most six digits are taken, so the value cannot overflow before the range check below.
    // "#6" gives 6, "#70000" fails that check, and a seventh digit is refused here.
    if (id[i] < u'0' || id[i] > u'9' || i > 6) return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(id[i] - u'0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<WORD>(value);
}

// Looks a resource up, setting the error that names what was missing.
template <typename ChooseLanguage>
HRSRC FindIn(HMODULE handle, LPCWSTR type, LPCWSTR name, ChooseLanguage choose) {
  // The lock stays held while choose runs. The mutex is not recursive, so choose must not call
  // anything that takes the table's lock.
  ModuleTable& table = Table();
  std::lock_guard guard(table.lock);
  if (handle == nullptr) {  // the process's executable carries no resources
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  LoadedModule* module = Find(table, handle);
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (module->resources.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const std::optional<WORD> typeNumber = ResourceNumber(type);
  const std::optional<WORD> nameNumber = ResourceNumber(name);
  std::vector<WORD> languages;
  bool typeFound = false;
  for (const auto& [key, resource] : module->resources) {
    // A type given as text other than "#number" has no number and so matches nothing, which ends
    // as a type not found.
    if (!typeNumber || resource.type != *typeNumber) continue;
    typeFound = true;
    // The map's order makes the list ascend by language, so its front is the lowest language id.
    if (nameNumber && resource.name == *nameNumber) languages.push_back(resource.language);
  }
  if (!typeFound) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (languages.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The list is never empty here, so choose may take its front without a check.
  const std::optional<WORD> language = choose(languages);
  if (!language) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
  }
  // The key was just seen in the map, so the lookup cannot fail. Map nodes do not move, which
  // keeps the address valid until the module's last reference is freed.
  return &module->resources.at({*typeNumber, *nameNumber, *language});
}

// The resource record behind `resource` when it belongs to the live module `handle`.
const Resource* ResourceOf(ModuleTable& table, HMODULE handle, HRSRC resource) {
  LoadedModule* module = Find(table, handle);
  if (module == nullptr || resource == nullptr) return nullptr;
  // Compares addresses without reading through the caller's pointer, so a stale handle, or one
  // that belongs to another module, simply finds no match.
  for (const auto& [key, candidate] : module->resources) {
    if (&candidate == resource) return &candidate;
  }
  return nullptr;
}

// Copies what an enumeration reports while holding the lock, so that the callbacks run
// without it and may call back into the platform.
template <typename Select>
std::optional<std::vector<WORD>> Collect(HMODULE handle, Select select) {
  // Nothing returned means failure with the last error already set. An empty list means that
  // nothing matched, and the caller chooses the error for that.
  ModuleTable& table = Table();
  std::lock_guard guard(table.lock);
  if (handle == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  LoadedModule* module = Find(table, handle);
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  if (module->resources.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  std::vector<WORD> found;
  for (const auto& [key, resource] : module->resources) {
    const std::optional<WORD> value = select(resource);
    // Comparing with the last value alone removes all duplicates because equal values arrive side
    // by side in map order. For type 6, the keys (6, 1, 0x0409), (6, 1, 0x0411) and (6, 2, 0x0409)
    // give the names 1 and 2.
    if (value && (found.empty() || found.back() != *value)) found.push_back(*value);
  }
  return found;
}

}  // namespace

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD /*flags*/) {
  try {
    if (fileName == nullptr || reserved != nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    const vq::DriverSettings& driver = vq::CurrentEnvironment().driver;
    const std::optional<std::string> listed =
        ListedFile(driver, vq::Utf16ToUtf8(std::u16string_view(fileName, WideLength(fileName))));
    if (!listed) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    // The record is completed before the lock is taken, so other threads do not wait for the text
    // conversions. If the module turns out to be loaded already, this new record is dropped on
    // return.
    auto module = std::make_unique<LoadedModule>();
    module->fileName = *listed;
    module->path = vq::Utf8ToUtf16(FullPath(driver.directory, *listed));
    // Only the string library carries resources. Any other file loads with none, and resource
    // searches in it report ERROR_RESOURCE_DATA_NOT_FOUND.
    if (Upper(*listed) == kStringLibrary) AddStringTables(driver, *module);

    ModuleTable& table = Table();
    std::lock_guard guard(table.lock);
    // The same file with the same contents is the same module, one reference more; a file
    // whose contents changed with the machine is a new module beside the old one.
    for (auto& [handle, loaded] : table.modules) {
      if (SameContents(*loaded, *module)) {
        ++loaded->references;
        return handle;
      }
    }
    // Read before the move, after which the local pointer no longer holds the address.
    const HMODULE handle = module.get();
    table.modules.emplace(handle, std::move(module));
    return handle;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

BOOL FreeLibrary(HMODULE module) {
  ModuleTable& table = Table();
  std::unique_ptr<LoadedModule> released;  // destroyed after the lock is let go
  std::lock_guard guard(table.lock);
  const auto found = table.modules.find(module);
  if (found == table.modules.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The last release ends the life of the module handle together with every resource handle and
  // data pointer taken from it.
  if (--found->second->references == 0) {
    released = std::move(found->second);
    table.modules.erase(found);
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  try {
    ModuleTable& table = Table();
    std::lock_guard guard(table.lock);
    LoadedModule* loaded = module == nullptr ? nullptr : Find(table, module);
    // A null handle passes this check, as it stands for the executable, and ends below as a
    // missing export instead of an invalid handle.
    if (module != nullptr && loaded == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // The executable exports nothing, and no module exports by ordinal.
    if (loaded == nullptr || procName == nullptr ||
        (reinterpret_cast<ULONG_PTR>(procName) >> 16) == 0) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    // The file name is folded but the export name must match in case. Modules loaded from the same
    // file name share one set of exports, even when their contents differ.
    const auto file = table.exports.find(Upper(loaded->fileName));
    if (file != table.exports.end()) {
      const auto function = file->second.find(procName);
      if (function != file->second.end()) return function->second;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Accepts the exact language only. FindResourceW is the call that falls back to others, and it
// takes name and type in the opposite order.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  try {
    return FindIn(module, type, name, [language](const std::vector<WORD>& languages) {
      return std::find(languages.begin(), languages.end(), language) != languages.end()
                 ? std::optional<WORD>(language)
                 : std::nullopt;
    });
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  try {
    // Asked for before FindIn takes the table's lock.
    const LANGID user = GetUserDefaultUILanguage();
    return FindIn(module, type, name, [user](const std::vector<WORD>& languages) {
      // Tries the user's language, then 0x0409, then the lowest one present. For a user of 0x0407,
      // a resource in 0x0409 and 0x0411 gives 0x0409, and one in 0x0411 and 0x0412 gives 0x0411.
      for (const WORD wanted : {static_cast<WORD>(user), static_cast<WORD>(0x0409)}) {
        if (std::find(languages.begin(), languages.end(), wanted) != languages.end()) {
          return std::optional<WORD>(wanted);
        }
      }
      return std::optional<WORD>(languages.front());
    });
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  ModuleTable& table = Table();
  std::lock_guard guard(table.lock);
  const Resource* found = ResourceOf(table, module, resource);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Points into the module's own data and is no copy: the caller must neither free it nor use it
  // after the module's last FreeLibrary.
  return const_cast<BYTE*>(found->data.data());
}

LPVOID LockResource(HGLOBAL data) {
  ModuleTable& table = Table();
  std::lock_guard guard(table.lock);
  for (const auto& [handle, module] : table.modules) {
    for (const auto& [key, resource] : module->resources) {
      // Only the start of a live resource's data matches; an address further inside it is refused.
      if (resource.data.data() == data) return data;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  ModuleTable& table = Table();
  std::lock_guard guard(table.lock);
  const Resource* found = ResourceOf(table, module, resource);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Counts the bytes of the whole block, all sixteen counts and their texts, not those of a single
  // string.
  return static_cast<DWORD>(found->data.size());
}

BOOL FreeResource(HGLOBAL /*data*/) { return FALSE; }  // resources live as long as the module

BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW callback, LONG_PTR param) {
  try {
    if (callback == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const auto types = Collect(module, [](const Resource& r) { return std::optional(r.type); });
    if (!types) return FALSE;
    // The callback sees a copied list, so it may load or free modules, even this one, without
    // disturbing the loop.
    for (const WORD type : *types) {
      if (!callback(module, MAKEINTRESOURCEW(type), param)) {
        SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
        return FALSE;
      }
    }
    return TRUE;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param) {
  try {
    if (callback == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const std::optional<WORD> typeNumber = ResourceNumber(type);
    const auto names = Collect(module, [typeNumber](const Resource& r) {
      return typeNumber && r.type == *typeNumber ? std::optional(r.name) : std::nullopt;
    });
    if (!names) return FALSE;
    // Collect has already refused a module without resources, so an empty list can only mean that
    // the type is missing.
    if (names->empty()) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    for (const WORD name : *names) {
      // The type goes back just as the caller gave it, so "#6" stays text, while names are passed
      // as numbers.
      if (!callback(module, type, MAKEINTRESOURCEW(name), param)) {
        SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
        return FALSE;
      }
    }
    return TRUE;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW callback,
                            LONG_PTR param) {
  try {
    if (callback == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const std::optional<WORD> typeNumber = ResourceNumber(type);
    const std::optional<WORD> nameNumber = ResourceNumber(name);
    // Set from inside the selector, since an empty list alone cannot tell a missing type from a
    // missing name.
    bool typeFound = false;
    const auto languages = Collect(module, [&](const Resource& r) {
      if (!typeNumber || r.type != *typeNumber) return std::optional<WORD>();
      typeFound = true;
      return nameNumber && r.name == *nameNumber ? std::optional(r.language) : std::nullopt;
    });
    if (!languages) return FALSE;
    if (languages->empty()) {
      SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    // Reaching the end is the only success: a callback that returns false makes the whole call
    // fail with ERROR_RESOURCE_ENUM_USER_STOP.
    for (const WORD language : *languages) {
      if (!callback(module, type, name, language, param)) {
        SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
        return FALSE;
      }
    }
    return TRUE;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

namespace vq {

// Sets or replaces one export, or removes it when the function is null. Any folder in the file
// name is dropped and its case folded, to match the key that GetProcAddress looks up.
void SetModuleExport(std::string fileName, std::string exportName, FARPROC function) {
  try {
    ModuleTable& table = Table();
    std::lock_guard guard(table.lock);
    const std::string file = Upper(FileNamePart(fileName));
    if (function != nullptr) {
      table.exports[file][exportName] = function;
      return;
    }
    const auto found = table.exports.find(file);
    if (found == table.exports.end()) return;
    found->second.erase(exportName);
    // The file's entry goes with its last export.
    if (found->second.empty()) table.exports.erase(found);
  } catch (const std::bad_alloc&) {
    // The export stays as it was.
  }
}

std::u16string LoadedModulePath(HMODULE module) {
  ModuleTable& table = Table();
  std::lock_guard guard(table.lock);
  const LoadedModule* loaded = Find(table, module);
  try {
    // Copied under the lock, so the result outlives the module. An unknown handle gives an empty
    // path, which GetModuleFileNameW turns into ERROR_MOD_NOT_FOUND.
    return loaded == nullptr ? std::u16string() : loaded->path;
  } catch (const std::bad_alloc&) {
    return std::u16string();
  }
}

}  // namespace vq
