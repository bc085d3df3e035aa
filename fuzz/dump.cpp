// A printer stream as `vqprint dump` reads it: any bytes are listed or end in a fault line,
// and the listing is whole when it reports no fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzDevice.h"
#include "dump/StreamDump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::InputReader reader(data, size);
  vq::dump::DumpOptions options;
  options.showData = (reader.Byte() & 1) != 0;
  options.maxDataBytes = reader.Byte();
  const std::vector<std::uint8_t> stream = reader.Rest();
  const vq::dump::DumpResult result = vq::dump::DumpStream(stream.data(), stream.size(), options);
  if (!result.complete && result.faultOffset > stream.size()) {
    vq::fuzz::Finding("fault offset beyond the stream");
  }
  if (result.complete && !result.fault.empty()) vq::fuzz::Finding("complete listing with a fault");
  vq::dump::DumpText(result);
  return 0;
}
