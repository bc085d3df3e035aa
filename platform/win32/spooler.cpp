#include "win32/spooler.h"

#include <cstring>
#include <limits>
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

}  // namespace

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferBytes, LPDWORD needed) {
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
}

namespace vq {

HANDLE MachinePrinterHandle() { return &machinePrinter; }

}  // namespace vq
