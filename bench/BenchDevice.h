// A device context with nothing behind it but the plug-in's PDEV and a spool write of the
// benchmark's choosing: every byte the plug-in writes is counted, and kept when asked.
#pragma once

#include <cstdint>
#include <vector>

#include "core/RenderPdev.h"
#include "devicecmd/ColourControl.h"

namespace bench {

struct SpoolSink {
  std::uint64_t bytesWritten = 0;
  bool keep = false;  // keep the bytes in `bytes`
  std::vector<std::uint8_t> bytes;
};

inline SpoolSink& Spool() {
  static SpoolSink sink;
  return sink;
}

inline DWORD SpoolWrite(PDEVOBJ, PVOID data, DWORD size) {
  SpoolSink& sink = Spool();
  sink.bytesWritten += size;
  if (sink.keep) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    sink.bytes.insert(sink.bytes.end(), p, p + size);
  }
  return size;
}

// At 600 dpi; `vectorPage` puts it in VQ-GL/2 with the vector palette selected, as on a page
// after the document setup.
struct BenchDevice {
  explicit BenchDevice(bool vectorPage = true) {
    procs.DrvWriteSpoolBuf = SpoolWrite;
    publicDevmode.dmYResolution = 600;
    devobj.pdevOEM = &pdev;
    devobj.pPublicDM = &publicDevmode;
    devobj.pDrvProcs = &procs;
    if (vectorPage) {
      pdev.inVectorMode = 1;
      pdev.currentColourContext = vq::kColourContextVector;
      pdev.currentRenderMode = vq::kVectorPalette;
    }
  }
  BenchDevice(const BenchDevice&) = delete;
  BenchDevice& operator=(const BenchDevice&) = delete;

  vq::RenderPdev pdev{};
  DEVMODEW publicDevmode{};
  DRVPROCS procs{};
  DEVOBJ devobj{};
};

}  // namespace bench
