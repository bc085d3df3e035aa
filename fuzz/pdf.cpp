// A PDF file as `vqprint print` opens it: its pages, their sizes and their drawing calls. A
// file that cannot be printed is a PdfError naming it, never another exception, a crash or a
// read outside what MuPDF hands over.
//
// Input: the file. Only the first two pages are drawn, so that one input stays quick.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzDevice.h"
#include "PdfDocument.h"

namespace vq::fuzz {
namespace {

void Run(const std::uint8_t* data, size_t size) {
  const std::string path = "/tmp/vq-fuzz-pdf-" + std::to_string(getpid()) + ".pdf";
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  } else {
    Finding("cannot write the document");
  }
  try {
    input::PdfDocument document(path);
    const int pages = document.PageCount();
    if (pages < 0) Finding("a negative page count");
    for (int index = 0; index < pages && index < 2; ++index) {
      const input::PageSize size = document.SizeOf(index);
      if (!std::isfinite(size.width) || !std::isfinite(size.height)) {
        Finding("a page size that is no number");
      }
      input::PageGeometry geometry;
      geometry.originX = size.originX;
      geometry.originY = size.originY;
      geometry.surfaceWidth = 5100;
      geometry.surfaceHeight = 6600;
      document.Draw(index, geometry);
    }
    document.TakeWarnings();
  } catch (const input::PdfError&) {
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vq::fuzz

// A document's text goes to the platform's font services, whose fontconfig keeps caches of
// what it has looked up for the life of the process (freed at exit, after the fuzzer's leak
// check): they are the library's, not a leak of the input's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
