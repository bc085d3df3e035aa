// The driver's event library as this host provides it: an in-process module of the driver
// directory (QRNEVT.DLL) whose dialog entry records what it was asked to show in the trace.
#pragma once

#include "trace.h"

namespace vq::host {

// While it lives, the machine's QRNEVT.DLL exports "VDisplayDialog" (unless the job's driver
// has no event library), and each call of it adds "dialog VDisplayDialog record HEX" to `trace`.
class EventLibrary {
 public:
  explicit EventLibrary(Trace& trace, bool present);
  ~EventLibrary();
  EventLibrary(const EventLibrary&) = delete;
  EventLibrary& operator=(const EventLibrary&) = delete;
};

}  // namespace vq::host
