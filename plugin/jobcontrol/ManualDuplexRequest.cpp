#include "jobcontrol/ManualDuplexRequest.h"

#include <cstdint>

#include "core/SiblingFiles.h"
#include "jobcontrol/DriverStrings.h"
#include "jobcontrol/ManualDuplexRecord.h"
#include "settings/RenderDevmode.h"
#include "win32/heap.h"
#include "win32/modules.h"
#include "win32/text.h"

namespace vq {
namespace {

// Where the request carries the job's orientation and whether the user wants the dialog.
constexpr size_t kOrientationOffset = 24;
constexpr size_t kDialogWantedOffset = 32;
static_assert(kOrientationOffset + 2 <= kManualDuplexRequestSize);
static_assert(kDialogWantedOffset + 4 <= kManualDuplexRequestSize);
static_assert(kManualDuplexMultiPageOffset + 4 <= kManualDuplexRequestSize);
static_assert(kManualDuplexSimplexOffset + 4 <= kManualDuplexRequestSize);

constexpr WCHAR kEventLibrary[] = u"QRNEVT.DLL";
constexpr WCHAR kStringLibrary[] = u"QRNSTR.DLL";
constexpr char kDisplayDialog[] = "VDisplayDialog";

// A block of the local heap, freed when it goes out of scope.
struct LocalText {
  WCHAR* text = nullptr;
  ~LocalText() {
    if (text != nullptr) LocalFree(text);
  }
};

// Puts `text` into a path field of the record. A path that does not fit whole stays out: cut,
// it would name some other file, and an empty field means "none" to the dialog.
void PutPath(BYTE* field, const WCHAR* text) {
  if (text == nullptr) return;
  const size_t length = WideLength(text, mdrecord::kPathUnits);
  if (length >= mdrecord::kPathUnits) return;
  devmode_bytes::StoreText16(field, mdrecord::kPathUnits, std::u16string_view(text, length),
                             length);
}

// The event library from the driver's directory, or by its bare name when the directory is
// not to be had.
HMODULE LoadEventLibrary(HANDLE printer) {
  LocalText path{SiblingFilePath(printer, kEventLibrary)};
  return LoadLibraryExW(path.text != nullptr ? path.text : kEventLibrary, nullptr, 0);
}

void ShowDialog(HMODULE library, const RenderPdev& pdev, const void* privateDevmode,
                HANDLE printer) {
  const bool rotation = pdev.manualDuplexRotate != 0 && BackSideRotation(pdev, privateDevmode);
  ManualDuplexDialogRecord record{};
  FillManualDuplexRecordTail(record.bytes, rotation, pdev, privateDevmode);
  // The dialog has nothing to show without all six values (manual duplex not in effect, or
  // settings the user interface never filled in).
  for (size_t i = 0; i < mdrecord::kDialogValueCount; ++i) {
    if (devmode_bytes::Load32(record.bytes + mdrecord::kDialogValues + 4 * i) == 0) return;
  }
  {
    LocalText strings{SiblingFilePath(printer, kStringLibrary)};
    PutPath(record.bytes + mdrecord::kStringLibraryPath, strings.text);
    LocalText help{HelpFilePath(printer)};
    PutPath(record.bytes + mdrecord::kHelpPath, help.text);
  }
  const FARPROC entry = GetProcAddress(library, kDisplayDialog);
  if (entry == nullptr) return;
  // Exports come untyped; the entry's own type is the record by value.
  const auto untyped = reinterpret_cast<void (*)()>(entry);
  reinterpret_cast<DisplayDialogEntry>(untyped)(record);
}

}  // namespace

bool RequestManualDuplex(const BYTE* input, ULONG inputSize, RenderPdev* pdev, void* privateDevmode,
                         HANDLE printer) noexcept {
  if (input == nullptr || inputSize != kManualDuplexRequestSize || pdev == nullptr) return true;
  pdev->orientationForDuplex =
      static_cast<std::int16_t>(devmode_bytes::Load16(input + kOrientationOffset));
  if (devmode_bytes::Load32(input + kDialogWantedOffset) == 0) return true;
  pdev->useInitialOrientation = 0;
  if (pdev->manualDuplexModal != 1 || privateDevmode == nullptr) return true;

  HMODULE library = LoadEventLibrary(printer);
  if (library == nullptr) return true;
  ShowDialog(library, *pdev, privateDevmode, printer);
  FreeLibrary(library);
  return true;
}

}  // namespace vq
