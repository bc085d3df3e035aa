#include "settings/PrintPath.h"

#include <string_view>

#include "core/TextCompare.h"
#include "settings/RenderDevmode.h"
#include "win32/heap.h"
#include "win32/spooler.h"
#include "win32/text.h"

namespace vq {
namespace {

constexpr DWORD kPrinterInfoLevel = 2;
constexpr DWORD kDatatypesInfoLevel = 1;

// The printer's level-2 information in a block of the local heap. Its strings are read only
// when they lie inside the answer and end within it; anything else counts as empty.
class PrinterInfo {
 public:
  PrinterInfo() = default;
  PrinterInfo(const PrinterInfo&) = delete;
  PrinterInfo& operator=(const PrinterInfo&) = delete;
  ~PrinterInfo() {
    if (block_ != nullptr) LocalFree(block_);
  }

  bool Read(HANDLE printer) {
    if (printer == nullptr) return false;
    DWORD needed = 0;
    GetPrinterW(printer, kPrinterInfoLevel, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W)) return false;
    block_ = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
    if (block_ == nullptr) return false;
    DWORD written = 0;
    if (!GetPrinterW(printer, kPrinterInfoLevel, block_, needed, &written)) return false;
    bytes_ = needed;
    return true;
  }

  const PRINTER_INFO_2W* info() const {
    return bytes_ == 0 ? nullptr : reinterpret_cast<const PRINTER_INFO_2W*>(block_);
  }

  // The text of a string field; empty when the answer was not read or the field is not sound.
  // The pointer stays writable for the spooler calls that take the name back.
  LPWSTR Text(LPWSTR PRINTER_INFO_2W::*field, size_t* length) {
    *length = 0;
    if (bytes_ == 0) return empty_;
    LPWSTR text = reinterpret_cast<PRINTER_INFO_2W*>(block_)->*field;
    const BYTE* at = reinterpret_cast<const BYTE*>(text);
    const BYTE* end = block_ + bytes_;
    if (text == nullptr || at < block_ || at >= end) return empty_;
    const size_t units = static_cast<size_t>(end - at) / sizeof(WCHAR);
    const size_t found = WideLength(text, units);
    if (found == units) return empty_;
    *length = found;
    return text;
  }

 private:
  BYTE* block_ = nullptr;
  DWORD bytes_ = 0;
  WCHAR empty_[1] = {};
};

// The queue names its print processor by its library without the extension.
std::int32_t ProcessorKind(std::u16string_view processor) {
  if (EqualsIgnoringCase(processor, u"QRNPRP")) return print_path::kOwnProcessor;
  if (EqualsIgnoringCase(processor, u"WINPRINT")) return print_path::kSystemProcessor;
  return print_path::kOtherProcessor;
}

// The number of data types the print processor offers on the server; 0 when it cannot tell.
DWORD CountDatatypes(LPWSTR server, LPWSTR processor) {
  DWORD needed = 0;
  DWORD returned = 0;
  if (EnumPrintProcessorDatatypesW(server, processor, kDatatypesInfoLevel, nullptr, 0, &needed,
                                   &returned)) {
    return returned;  // nothing to deliver: no data types at all
  }
  if (needed == 0) return 0;
  BYTE* block = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (block == nullptr) return 0;
  if (!EnumPrintProcessorDatatypesW(server, processor, kDatatypesInfoLevel, block, needed, &needed,
                                    &returned)) {
    returned = 0;
  }
  LocalFree(block);
  return returned;
}

}  // namespace

PortCode ClassifyPort(HANDLE printer) noexcept {
  PrinterInfo printerInfo;
  if (!printerInfo.Read(printer)) return PortCode::kUnknown;
  size_t length = 0;
  const LPWSTR port = printerInfo.Text(&PRINTER_INFO_2W::pPortName, &length);
  const std::u16string_view name(port, length);
  // The first kind in this order that the name mentions decides.
  struct Kind {
    std::u16string_view text;
    PortCode code;
  };
  constexpr Kind kKinds[] = {
      {u"LPT1:", PortCode::kLpt1}, {u"LPT2:", PortCode::kLpt2}, {u"LPT3:", PortCode::kLpt3},
      {u"USB", PortCode::kUsb},    {u"DOT4", PortCode::kDot4},  {u"FILE:", PortCode::kFile},
      {u":\\", PortCode::kPath},
  };
  for (const Kind& kind : kKinds) {
    if (ContainsIgnoringCase(name, kind.text)) return kind.code;
  }
  return PortCode::kUnknown;
}

void ClassifyPrintPath(PDEVOBJ devobj) noexcept {
  if (devobj == nullptr || devobj->pOEMDM == nullptr || devobj->hPrinter == nullptr) return;
  void* record = devobj->pOEMDM;

  // An unreadable printer counts as one with empty names and no attributes.
  PrinterInfo printerInfo;
  printerInfo.Read(devobj->hPrinter);
  size_t portLength = 0;
  size_t processorLength = 0;
  size_t serverLength = 0;
  const LPWSTR port = printerInfo.Text(&PRINTER_INFO_2W::pPortName, &portLength);
  const LPWSTR processor = printerInfo.Text(&PRINTER_INFO_2W::pPrintProcessor, &processorLength);
  const LPWSTR server = printerInfo.Text(&PRINTER_INFO_2W::pServerName, &serverLength);
  const DWORD attributes = printerInfo.info() != nullptr ? printerInfo.info()->Attributes : 0;

  const std::int32_t kind = ProcessorKind(std::u16string_view(processor, processorLength));
  SetDevmodeInt32<devmode::kPrintProcessorKind>(record, kind);

  // A print server whose processor offers a single data type hands the printer raw data only.
  const DWORD datatypes = serverLength != 0 ? CountDatatypes(server, processor) : 0;

  std::int32_t mode = print_path::kDirect;
  const bool direct = ContainsIgnoringCase(std::u16string_view(port, portLength), u"FILE:") ||
                      (attributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) != 0 ||
                      kind == print_path::kOtherProcessor || datatypes == 1;
  if (!direct) {
    mode = kind == print_path::kOwnProcessor ? print_path::kOwnProcessorSpools
                                             : print_path::kSystemProcessorSpools;
  }
  SetDevmodeInt32<devmode::kPrintProcessorMode>(record, mode);
}

}  // namespace vq
