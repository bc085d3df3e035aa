#include "win32/spooler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment.h"
#include "win32/text.h"

namespace {

// The machine's printer as a handle: the address of an object of the platform, so that it is
// non-null, unique and the same for the life of the process.
struct PrinterObject {
  char unused = 0;
};
PrinterObject machinePrinter;

// The printer a handle names, or null (the last error is then set).
vq::PrinterSettings* PrinterFor(HANDLE handle) {
  if (handle == nullptr || handle != vq::MachinePrinterHandle()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &vq::CurrentEnvironment().printer;
}

// One answer of the spooler as the caller receives it: fixed-size records at the start of the
// buffer, then the strings they point to. The records are built in an image first; the
// pointers are filled in once the buffer is known to hold everything.
class PackedAnswer {
 public:
  explicit PackedAnswer(size_t recordBytes) : image_(recordBytes, 0), size_(recordBytes) {}

  // Copies a record (or part of one) into the image at `offset`.
  template <typename Record>
  void PutRecord(size_t offset, const Record& record) {
    std::memcpy(image_.data() + offset, &record, sizeof(Record));
  }

  // The pointer field at `fieldOffset` of the image will point to `text` with its NUL.
  void PointTo(size_t fieldOffset, std::u16string text) {
    size_ = AlignUp(size_, alignof(WCHAR));
    strings_.push_back({fieldOffset, size_, std::move(text)});
    size_ += (strings_.back().text.size() + 1) * sizeof(WCHAR);
  }
  void PointTo(size_t fieldOffset, std::string_view utf8) {
    PointTo(fieldOffset, vq::Utf8ToUtf16(utf8));
  }

  // Writes the answer into the caller's buffer. Stores the size needed in any case; a null or
  // too small buffer fails with ERROR_INSUFFICIENT_BUFFER and is left untouched.
  BOOL Deliver(LPBYTE buffer, DWORD bufferBytes, LPDWORD needed) const {
    if (size_ > std::numeric_limits<DWORD>::max()) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    *needed = static_cast<DWORD>(size_);
    if (buffer == nullptr || bufferBytes < size_) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(buffer, image_.data(), image_.size());
    for (const Placed& placed : strings_) {
      std::memcpy(buffer + placed.offset, placed.text.c_str(),
                  (placed.text.size() + 1) * sizeof(WCHAR));
      WCHAR* const where = reinterpret_cast<WCHAR*>(buffer + placed.offset);
      std::memcpy(buffer + placed.fieldOffset, &where, sizeof(where));
    }
    return TRUE;
  }

 private:
  struct Placed {
    size_t fieldOffset;
    size_t offset;
    std::u16string text;
  };

  static size_t AlignUp(size_t value, size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
  }

  std::vector<BYTE> image_;
  size_t size_;
  std::vector<Placed> strings_;
};

// The print processor's data type that the spooler reports for the printer's queue.
constexpr std::string_view kQueueDatatype = "RAW";
// The priority a queue gets when nobody changed it.
constexpr DWORD kDefaultQueuePriority = 1;

BOOL GetPrinterInfo2(const vq::PrinterSettings& printer, LPBYTE buffer, DWORD bufferBytes,
                     LPDWORD needed) {
  PRINTER_INFO_2W info{};
  info.Attributes = printer.attributes;
  info.Priority = kDefaultQueuePriority;
  PackedAnswer answer(sizeof(PRINTER_INFO_2W));
  answer.PutRecord(0, info);
  if (printer.server) answer.PointTo(offsetof(PRINTER_INFO_2W, pServerName), *printer.server);
  answer.PointTo(offsetof(PRINTER_INFO_2W, pPrinterName), printer.name);
  answer.PointTo(offsetof(PRINTER_INFO_2W, pShareName), std::string_view());
  answer.PointTo(offsetof(PRINTER_INFO_2W, pPortName), printer.port);
  // The machine knows its printer by one name: the queue is named after its driver.
  answer.PointTo(offsetof(PRINTER_INFO_2W, pDriverName), printer.name);
  answer.PointTo(offsetof(PRINTER_INFO_2W, pComment), std::string_view());
  answer.PointTo(offsetof(PRINTER_INFO_2W, pLocation), std::string_view());
  answer.PointTo(offsetof(PRINTER_INFO_2W, pSepFile), std::string_view());
  answer.PointTo(offsetof(PRINTER_INFO_2W, pPrintProcessor), printer.printProcessor);
  answer.PointTo(offsetof(PRINTER_INFO_2W, pDatatype), kQueueDatatype);
  answer.PointTo(offsetof(PRINTER_INFO_2W, pParameters), std::string_view());
  return answer.Deliver(buffer, bufferBytes, needed);
}

// The records keep the platform's 64-bit layout, which callers index into directly.
static_assert(sizeof(void*) != 8 ||
              (sizeof(FORM_INFO_1W) == 40 && offsetof(FORM_INFO_1W, Size) == 16 &&
               offsetof(FORM_INFO_1W, ImageableArea) == 24));
static_assert(sizeof(void*) != 8 ||
              (sizeof(DRIVER_INFO_3W) == 80 && offsetof(DRIVER_INFO_3W, pDependentFiles) == 56));
static_assert(sizeof(void*) != 8 ||
              (sizeof(JOB_INFO_2W) == 160 && offsetof(JOB_INFO_2W, Status) == 104 &&
               offsetof(JOB_INFO_2W, Submitted) == 132 && offsetof(JOB_INFO_2W, Time) == 148));

// The spooler compares printer and form names as the machine's maps do: ASCII letters without
// regard to case, every other unit as it is.
char16_t FoldUnit(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return FoldUnit(x) == FoldUnit(y); });
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether `text` is well-formed UTF-16, so that its UTF-8 form names exactly what it says
// (a lone surrogate would otherwise turn into U+FFFD and match a name holding one).
bool IsWellFormed(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i])) {
      if (i + 1 == text.size() || !IsLowSurrogate(text[i + 1])) return false;
      ++i;
    } else if (IsLowSurrogate(text[i])) {
      return false;
    }
  }
  return true;
}

// A caller's NUL-terminated name as the machine's UTF-8 key; nothing for one that cannot be a
// stored name.
std::optional<std::string> StoredName(LPCWSTR name) {
  const std::u16string_view text(name, WideLength(name));
  if (!IsWellFormed(text)) return std::nullopt;
  return vq::Utf16ToUtf8(text);
}

// One printer-data value as the platform hands it out: the type always, the size needed
// always, the bytes only when they fit.
DWORD DeliverValue(const vq::StoredValue& value, LPDWORD type, LPBYTE data, DWORD size,
                   LPDWORD needed) {
  if (value.data.size() > std::numeric_limits<DWORD>::max()) return ERROR_NOT_ENOUGH_MEMORY;
  const auto bytes = static_cast<DWORD>(value.data.size());
  if (type != nullptr) *type = value.type;
  *needed = bytes;
  if (size < bytes) return ERROR_MORE_DATA;
  if (bytes != 0) std::memcpy(data, value.data.data(), bytes);
  return ERROR_SUCCESS;
}

// The checks both printer-data readers share; ERROR_SUCCESS when the call may go on.
DWORD CheckDataCall(HANDLE printer, LPCWSTR valueName, LPBYTE data, DWORD size, LPDWORD needed) {
  if (PrinterFor(printer) == nullptr) return ERROR_INVALID_HANDLE;
  // A null buffer is only the size query; with a size it would be written through.
  if (valueName == nullptr || needed == nullptr || (data == nullptr && size != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

// The sizes of the usual forms, in thousandths of a millimetre. A form of another name has no
// size the spooler knows.
struct FormSize {
  std::u16string_view name;
  LONG width;
  LONG height;
};
constexpr FormSize kFormSizes[] = {
    {u"Letter", 215900, 279400},       {u"Legal", 215900, 355600},
    {u"Executive", 184150, 266700},    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},           {u"A5", 148000, 210000},
    {u"B5 (JIS)", 182000, 257000},     {u"Tabloid", 279400, 431800},
    {u"Envelope #10", 104775, 241300}, {u"Envelope DL", 110000, 220000},
};

SIZEL SizeOfForm(std::u16string_view name) {
  for (const FormSize& form : kFormSizes) {
    if (SameTextIgnoringCase(form.name, name)) return SIZEL{form.width, form.height};
  }
  return SIZEL{0, 0};
}

BOOL EnumForms1(const vq::PrinterSettings& printer, LPBYTE buffer, DWORD bufferBytes,
                LPDWORD needed, LPDWORD returned) {
  *returned = 0;
  if (printer.forms.empty()) {
    *needed = 0;
    return TRUE;
  }
  PackedAnswer answer(printer.forms.size() * sizeof(FORM_INFO_1W));
  for (size_t i = 0; i < printer.forms.size(); ++i) {
    const vq::FormEntry& entry = printer.forms[i];
    std::u16string name = vq::Utf8ToUtf16(entry.name);
    FORM_INFO_1W form{};
    form.Flags = entry.user ? FORM_USER : FORM_BUILTIN;
    form.Size = SizeOfForm(name);
    // The whole sheet is imageable: the spooler knows nothing of the device's margins.
    form.ImageableArea = RECTL{0, 0, form.Size.cx, form.Size.cy};
    const size_t at = i * sizeof(FORM_INFO_1W);
    answer.PutRecord(at, form);
    answer.PointTo(at + offsetof(FORM_INFO_1W, pName), std::move(name));
  }
  if (!answer.Deliver(buffer, bufferBytes, needed)) return FALSE;
  *returned = static_cast<DWORD>(printer.forms.size());
  return TRUE;
}

// The driver's description and configuration files, which live beside the driver file.
constexpr std::string_view kDriverDataFile = "QRNPCL.GPD";
constexpr std::string_view kDriverConfigFile = "QRNUI.DLL";
constexpr std::string_view kDriverEnvironment = "Windows x64";
constexpr DWORD kDriverVersion = 3;

// A file of the driver directory by its full platform path.
std::string InDriverDirectory(const std::string& directory, std::string_view file) {
  std::string path = directory;
  // A directory written with its closing backslash must not give "\\\\" in the middle.
  if (path.empty() || path.back() != '\\') path += '\\';
  path += file;
  return path;
}

BOOL GetDriverInfo3(const vq::PrinterSettings& printer, const vq::DriverSettings& driver,
                    LPBYTE buffer, DWORD bufferBytes, LPDWORD needed) {
  DRIVER_INFO_3W info{};
  info.cVersion = kDriverVersion;
  PackedAnswer answer(sizeof(DRIVER_INFO_3W));
  answer.PutRecord(0, info);
  // The machine knows its printer by one name: the driver carries the printer's name.
  answer.PointTo(offsetof(DRIVER_INFO_3W, pName), printer.name);
  answer.PointTo(offsetof(DRIVER_INFO_3W, pEnvironment), kDriverEnvironment);
  answer.PointTo(offsetof(DRIVER_INFO_3W, pDriverPath),
                 InDriverDirectory(driver.directory, driver.path));
  answer.PointTo(offsetof(DRIVER_INFO_3W, pDataFile),
                 InDriverDirectory(driver.directory, kDriverDataFile));
  answer.PointTo(offsetof(DRIVER_INFO_3W, pConfigFile),
                 InDriverDirectory(driver.directory, kDriverConfigFile));
  // Each path with its own NUL; PointTo adds the NUL that ends the list.
  std::u16string dependents;
  for (const std::string& file : driver.dependentFiles) {
    dependents += vq::Utf8ToUtf16(InDriverDirectory(driver.directory, file));
    dependents += u'\0';
  }
  answer.PointTo(offsetof(DRIVER_INFO_3W, pDependentFiles), std::move(dependents));
  answer.PointTo(offsetof(DRIVER_INFO_3W, pDefaultDataType), kQueueDatatype);
  return answer.Deliver(buffer, bufferBytes, needed);
}

BOOL GetJobInfo2(const vq::Environment& machine, LPBYTE buffer, DWORD bufferBytes, LPDWORD needed) {
  const vq::JobRecord& job = machine.job;
  const std::string& user = job.user ? *job.user : machine.system.userName;
  JOB_INFO_2W info{};
  info.JobId = job.id;
  info.Submitted = job.submitted;
  PackedAnswer answer(sizeof(JOB_INFO_2W));
  answer.PutRecord(0, info);
  answer.PointTo(offsetof(JOB_INFO_2W, pPrinterName), machine.printer.name);
  answer.PointTo(offsetof(JOB_INFO_2W, pMachineName), job.machine);
  answer.PointTo(offsetof(JOB_INFO_2W, pUserName), user);
  answer.PointTo(offsetof(JOB_INFO_2W, pDocument), job.document);
  answer.PointTo(offsetof(JOB_INFO_2W, pNotifyName), user);
  answer.PointTo(offsetof(JOB_INFO_2W, pDatatype), job.datatype);
  answer.PointTo(offsetof(JOB_INFO_2W, pPrintProcessor), machine.printer.printProcessor);
  answer.PointTo(offsetof(JOB_INFO_2W, pDriverName), machine.printer.name);
  return answer.Deliver(buffer, bufferBytes, needed);
}

// Writes one capability name into its slot: at most 63 units, never half of a surrogate pair,
// NUL-padded to the slot's end.
void PutCapabilityName(WCHAR* slot, std::string_view utf8) {
  const std::u16string name = vq::Utf8ToUtf16(utf8);
  size_t units = std::min(name.size(), kCapabilityNameUnits - 1);
  if (units < name.size() && units > 0 && IsHighSurrogate(name[units - 1])) --units;
  std::fill(slot, slot + kCapabilityNameUnits, u'\0');
  std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(units), slot);
}

int PutCapabilities(const std::vector<vq::NamedId>& entries, WORD capability, LPWSTR output) {
  if (entries.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return -1;
  const int count = static_cast<int>(entries.size());
  if (output == nullptr) return count;
  // The output is typed as text but holds numbers for two of the answers; they are written
  // byte-wise so that a buffer aligned only for text is not misused.
  BYTE* const bytes = reinterpret_cast<BYTE*>(output);
  for (size_t i = 0; i < entries.size(); ++i) {
    switch (capability) {
      case DC_PAPERS: {
        const WORD id = static_cast<WORD>(entries[i].id);
        std::memcpy(bytes + i * sizeof(WORD), &id, sizeof(id));
        break;
      }
      case DC_MEDIATYPES: {
        const DWORD id = entries[i].id;
        std::memcpy(bytes + i * sizeof(DWORD), &id, sizeof(id));
        break;
      }
      default:
        PutCapabilityName(output + i * kCapabilityNameUnits, entries[i].name);
        break;
    }
  }
  return count;
}

}  // namespace

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferBytes, LPDWORD needed) {
  try {
    const vq::PrinterSettings* settings = PrinterFor(printer);
    if (settings == nullptr) return FALSE;
    if (needed == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    switch (level) {
      case 2:
        return GetPrinterInfo2(*settings, buffer, bufferBytes, needed);
      default:
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

DWORD GetPrinterDataW(HANDLE printer, LPCWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                      LPDWORD needed) {
  try {
    const DWORD checked = CheckDataCall(printer, valueName, data, size, needed);
    if (checked != ERROR_SUCCESS) return checked;
    const std::optional<std::string> name = StoredName(valueName);
    if (!name) return ERROR_FILE_NOT_FOUND;
    const vq::ValueMap& values = vq::CurrentEnvironment().printer.data;
    const auto value = values.find(*name);
    if (value == values.end()) return ERROR_FILE_NOT_FOUND;
    return DeliverValue(value->second, type, data, size, needed);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type,
                        LPBYTE data, DWORD size, LPDWORD needed) {
  try {
    const DWORD checked = CheckDataCall(printer, valueName, data, size, needed);
    if (checked != ERROR_SUCCESS) return checked;
    if (keyName == nullptr) return ERROR_INVALID_PARAMETER;
    const std::optional<std::string> key = StoredName(keyName);
    const std::optional<std::string> name = StoredName(valueName);
    if (!key || !name) return ERROR_FILE_NOT_FOUND;
    const auto& keys = vq::CurrentEnvironment().printer.dataEx;
    const auto values = keys.find(*key);
    if (values == keys.end()) return ERROR_FILE_NOT_FOUND;
    const auto value = values->second.find(*name);
    if (value == values->second.end()) return ERROR_FILE_NOT_FOUND;
    return DeliverValue(value->second, type, data, size, needed);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

int DeviceCapabilitiesW(LPCWSTR device, LPCWSTR /*port*/, WORD capability, LPWSTR output,
                        const DEVMODEW* /*devmode*/) {
  try {
    const vq::PrinterSettings& printer = vq::CurrentEnvironment().printer;
    if (device == nullptr || !SameTextIgnoringCase(std::u16string_view(device, WideLength(device)),
                                                   vq::Utf8ToUtf16(printer.name))) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return -1;
    }
    switch (capability) {
      case DC_PAPERS:
      case DC_PAPERNAMES:
        return PutCapabilities(printer.papers, capability, output);
      case DC_MEDIATYPES:
      case DC_MEDIATYPENAMES:
        return PutCapabilities(printer.mediaTypes, capability, output);
      default:
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
}

BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE forms, DWORD bufferBytes, LPDWORD needed,
                LPDWORD returned) {
  try {
    const vq::PrinterSettings* settings = PrinterFor(printer);
    if (settings == nullptr) return FALSE;
    if (needed == nullptr || returned == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *returned = 0;
    if (level != 1) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    return EnumForms1(*settings, forms, bufferBytes, needed, returned);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL GetPrinterDriverW(HANDLE printer, LPWSTR /*environment*/, DWORD level, LPBYTE buffer,
                       DWORD bufferBytes, LPDWORD needed) {
  try {
    const vq::PrinterSettings* settings = PrinterFor(printer);
    if (settings == nullptr) return FALSE;
    if (needed == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (level != 3) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    return GetDriverInfo3(*settings, vq::CurrentEnvironment().driver, buffer, bufferBytes, needed);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD bufferBytes,
             LPDWORD needed) {
  try {
    if (PrinterFor(printer) == nullptr) return FALSE;
    if (needed == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (level != 2) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    const vq::Environment& machine = vq::CurrentEnvironment();
    if (jobId != machine.job.id) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return GetJobInfo2(machine, buffer, bufferBytes, needed);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

namespace vq {

HANDLE MachinePrinterHandle() { return &machinePrinter; }

}  // namespace vq

namespace {

static_assert(sizeof(DATATYPES_INFO_1W) == sizeof(LPWSTR) &&
              offsetof(DATATYPES_INFO_1W, pName) == 0);

// A server name as the spooler compares it: without the backslashes that lead a network name.
std::u16string_view WithoutLeadingBackslashes(std::u16string_view name) {
  while (!name.empty() && name.front() == u'\\') name.remove_prefix(1);
  return name;
}

// Whether a caller's server name (null or empty for this machine) names the printer's spooler.
bool IsPrinterServer(const vq::PrinterSettings& printer, LPCWSTR server) {
  const std::u16string_view asked(server == nullptr ? u"" : server,
                                  server == nullptr ? 0 : WideLength(server));
  if (asked.empty()) return true;
  if (!printer.server) return false;
  const std::u16string own = vq::Utf8ToUtf16(*printer.server);
  return SameTextIgnoringCase(WithoutLeadingBackslashes(asked), WithoutLeadingBackslashes(own));
}

BOOL EnumDatatypes1(const vq::PrinterSettings& printer, LPBYTE buffer, DWORD bufferBytes,
                    LPDWORD needed, LPDWORD returned) {
  if (printer.datatypes.empty()) {
    *needed = 0;
    return TRUE;
  }
  if (printer.datatypes.size() > std::numeric_limits<DWORD>::max()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  PackedAnswer answer(printer.datatypes.size() * sizeof(DATATYPES_INFO_1W));
  for (size_t i = 0; i < printer.datatypes.size(); ++i) {
    answer.PointTo(i * sizeof(DATATYPES_INFO_1W) + offsetof(DATATYPES_INFO_1W, pName),
                   std::string_view(printer.datatypes[i]));
  }
  if (!answer.Deliver(buffer, bufferBytes, needed)) return FALSE;
  *returned = static_cast<DWORD>(printer.datatypes.size());
  return TRUE;
}

}  // namespace

BOOL EnumPrintProcessorDatatypesW(LPWSTR server, LPWSTR printProcessor, DWORD level,
                                  LPBYTE datatypes, DWORD bufferBytes, LPDWORD needed,
                                  LPDWORD returned) {
  try {
    if (needed == nullptr || returned == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *returned = 0;
    const vq::PrinterSettings& printer = vq::CurrentEnvironment().printer;
    if (!IsPrinterServer(printer, server)) {
      SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
    if (printProcessor == nullptr ||
        !SameTextIgnoringCase(std::u16string_view(printProcessor, WideLength(printProcessor)),
                              vq::Utf8ToUtf16(printer.printProcessor))) {
      SetLastError(ERROR_UNKNOWN_PRINTPROCESSOR);
      return FALSE;
    }
    if (level != 1) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    return EnumDatatypes1(printer, datatypes, bufferBytes, needed, returned);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
