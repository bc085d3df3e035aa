// Following the printer's state through a job's stream: only the bytes added since the last
// look are read, and the state carries on across pages and the host's own blocks.
#include <gtest/gtest.h>

#include <string>

#include "printerstate/PrinterState.h"

namespace vq::host {
namespace {

TEST(PrinterState, FollowsOnlyWhatWasAdded) {
  PrinterStateTracker tracker;
  std::string stream = "\x1b*v1N";
  EXPECT_EQ(tracker.Follow(stream).sourceTransparency, 1);
  // Bytes already read are not read again: a stream changed before the last look keeps the
  // state read then, and the new bytes count from where the last look ended.
  stream += "\x1b*l90O";
  stream[4] = 'X';  // would no longer set the transparency if it were read again
  EXPECT_EQ(tracker.Follow(stream), (PrinterGraphicsState{1, 90}));
  // What the host skips (its own block) is never read.
  stream += "\x1b*v0N";
  tracker.Skip(stream.size());
  stream += "\x1b*v3T";
  const PrinterGraphicsState& state = tracker.Follow(stream);
  EXPECT_EQ(state.sourceTransparency, 1);
  EXPECT_EQ(state.pattern, 3);
  // A shorter stream is a new one, read from the printer's defaults.
  EXPECT_EQ(tracker.Follow("\x1b*v2T"), ([] {
              PrinterGraphicsState s;
              s.pattern = 2;
              return s;
            }()));
}

TEST(PrinterState, NumbersAreReadAsThePrinterReadsThem) {
  struct Case {
    const char* name;
    std::string bytes;
    int logicalOperation;
  };
  const Case cases[] = {
      {"signed", "\x1b*l+136O", 136},
      {"fraction", "\x1b*l90.7O", 90},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanGraphicsState(c.bytes, {}).logicalOperation, c.logicalOperation) << c.name;
  }
}

}  // namespace
}  // namespace vq::host
