// Hostile documents stay within bounds: the work a document asks for is bounded by what it
// holds, each case run in a child whose memory is limited so that a regression fails instead
// of swapping.
#include <gtest/gtest.h>

#include <string>

#include "PdfFixture.h"
#include "PdfPrint.h"
#include "common/MemoryLimit.h"

namespace vq::input {
namespace {

using testing::PdfPageSource;
using testing::PdfText;
using testing::WriteFile;
using vq::test::kGigabyte;
using vq::test::RunWithMemoryLimit;

// The pages of `text` printed with a player that keeps nothing; 0 when it throws a PdfError
// that holds `fault`, 1 when it prints, 2 for another message.
int PrintExpectingFault(const std::string& path, const std::string& pages,
                        const std::string& fault) {
  PrintRequest request;
  request.document = path;
  request.pages = pages;
  request.play = [](const host::JobSpec&, std::vector<std::uint8_t>&, std::string&) {};
  try {
    PrintDocument(request);
  } catch (const PdfError& e) {
    if (std::string(e.what()).find(fault) != std::string::npos) return 0;
    std::fprintf(stderr, "refused with: %s\n", e.what());
    return 2;
  }
  return 1;
}

TEST(PdfLimits, APageTreeClaimingMorePagesThanItHoldsIsBoundedByThePagesItHolds) {
  const std::string one = PdfText({PdfPageSource{"1 0 0 rg 72 72 144 72 re f"}});
  struct Case {
    const char* name;
    std::string from, to;  // the page tree as written, and as the case has it
    const char* fault;
  };
  const Case cases[] = {
      {"two billion pages claimed", "/Count 1", "/Count 2147483647", "page 2 is damaged"},
      {"a tree that holds itself", "/Kids [3 0 R ] /Count 1",
       "/Kids [2 0 R 3 0 R ] /Count 2147483647", "page 1 is damaged: cycle in page tree"},
  };
  for (const Case& c : cases) {
    std::string text = one;
    text.replace(text.find(c.from), c.from.size(), c.to);
    const std::string path = WriteFile("claimed.pdf", text);
    for (const char* pages : {"", "1-"}) {
      EXPECT_EQ(
          RunWithMemoryLimit(kGigabyte, [&] { return PrintExpectingFault(path, pages, c.fault); }),
          0)
          << c.name << ", pages \"" << pages << "\"";
    }
    // The page that is there is still counted as a page.
    EXPECT_EQ(
        RunWithMemoryLimit(kGigabyte, [&] { return PdfDocument(path).PageCount() == 2 ? 0 : 1; }),
        0)
        << c.name;
  }
}

}  // namespace
}  // namespace vq::input
