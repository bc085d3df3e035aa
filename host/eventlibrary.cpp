#include "eventlibrary.h"

#include <atomic>
#include <cstdint>

#include "win32/modules.h"

namespace vq::host {
namespace {

constexpr char kEventLibrary[] = "QRNEVT.DLL";
constexpr char kDialogEntry[] = "VDisplayDialog";

// The record the manual-duplex dialog receives, by value.
struct ManualDuplexDialogRecord {
  std::uint8_t bytes[1060];
};
static_assert(sizeof(ManualDuplexDialogRecord) == 1060);

std::atomic<Trace*> dialogTrace{nullptr};

void DisplayDialog(ManualDuplexDialogRecord record) {
  if (Trace* trace = dialogTrace.load(); trace != nullptr) {
    trace->Add("dialog VDisplayDialog record " + HexBytes(record.bytes, sizeof record.bytes));
  }
}

}  // namespace

EventLibrary::EventLibrary(Trace& trace, bool present) {
  dialogTrace.store(&trace);
  // An export is handed out untyped, as the platform does; the caller casts it back to the
  // entry's own type.
  const auto untyped = reinterpret_cast<void (*)()>(&DisplayDialog);
  SetModuleExport(kEventLibrary, kDialogEntry,
                  present ? reinterpret_cast<FARPROC>(untyped) : nullptr);
}

EventLibrary::~EventLibrary() {
  SetModuleExport(kEventLibrary, kDialogEntry, nullptr);
  dialogTrace.store(nullptr);
}

}  // namespace vq::host
