// What the host knows of the printer's state from the stream it has sent: the graphics state
// a host raster block relies on (source transparency, logical operation, foreground, pattern,
// raster presentation, the language), followed as the job's bytes go out.
#pragma once

#include <cstddef>
#include <string_view>

namespace vq::host {

inline constexpr char kDefaultLabelTerminator = '\x03';

// The printer state a raster block depends on and restores. The transparency and the logical
// operation are one state for PCL and VQ-GL/2 (TR and MC set them from vector mode).
struct PrinterGraphicsState {
  int sourceTransparency = 0;                      // ESC*v#N: 0 transparent (the default), 1 opaque
  int logicalOperation = 252;                      // ESC*l#O, the default TSo
  bool vectorMode = false;                         // the printer reads VQ-GL/2 (after ESC%#B)
  char labelTerminator = kDefaultLabelTerminator;  // ends VQ-GL/2 label text (DT sets it)
  int foreground = -1;   // ESC*v#S: the palette index selected, -1 none since a reset (black)
  int pattern = 0;       // ESC*v#T: the current pattern, 0 solid
  int presentation = 3;  // ESC*r#F: 0 raster turns with the page, 3 (the default) it does not
  int duplex = 0;        // ESC&l#S: 0 simplex, 1 bound on the long edge, 2 on the short edge
  bool operator==(const PrinterGraphicsState&) const = default;
};

// The state after `bytes` went to a printer in `state`: the last source transparency and
// logical operation they set, by PCL or by VQ-GL/2, and the language the printer is left in (a
// printer reset restores the defaults). Binary data of the commands that carry it and label
// text are skipped, so that their bytes are never read as commands.
PrinterGraphicsState ScanGraphicsState(std::string_view bytes, PrinterGraphicsState state);

// Follows one job's stream: each call reads only the bytes added since the last, so a job is
// scanned once however many pages and blocks it has.
class PrinterStateTracker {
 public:
  // The state after the whole stream, of which `held` are the bytes from offset `heldStart` on
  // (the ones before were sent on) and the bytes up to the last call's end have been read
  // before. A stream is followed before its bytes are sent on.
  const PrinterGraphicsState& Follow(std::string_view held, size_t heldStart = 0);
  // The host's own raster block went out up to here: it leaves the state as it found it, so
  // its bytes need no reading.
  void Skip(size_t streamSize) { scanned_ = streamSize; }

 private:
  size_t scanned_ = 0;
  PrinterGraphicsState state_;
};

}  // namespace vq::host
