/*
 * Calls each hook of the plug-in's table and checks where the call ends up. The rows of kHookCalls
 * know how to call one hook each with almost empty arguments, and HookFor finds the function in
 * the table by its index. One test enables a PDEV with the host's functions and expects one
 * matching trace line per call. The other enables it with an empty host table and expects the
 * failure value and no trace at all.
 */
#include "entry/HookTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

// Calls a hook of the table with the page surface (or its device object) and no other
// inputs, and answers its result as a number.
struct HookCall {
  // The tests look the hook up by this index, not by position, so the rows here need not follow
  // the order of hookTable.
  ULONG index;
  // Must match the name in the host's trace, since the expected line is built as "host " plus this
  // text.
  const char* hostName;
  // A plain function pointer, so the lambdas in the table must not capture anything. Nonzero
  // stands for done and 0 for failed, except in the two rows that add 1 to the result.
  ULONG (*call)(PFN hook, SURFOBJ* surface);
};

// The table holds every hook as a bare PFN. The cast must name the hook's real signature, because
// the compiler cannot check it and a wrong one would pass the arguments wrongly.
template <typename FnPtr>
FnPtr As(PFN hook) {
  return reinterpret_cast<FnPtr>(hook);
}

// One row per hook. A hook added to the table needs a row here as well, or the count check in the
// first test fails.
const HookCall kHookCalls[] = {
    {INDEX_DrvRealizeBrush, "DrvRealizeBrush",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvRealizeBrush>(h)(nullptr, s, nullptr, nullptr, nullptr, 0);
     }},
    {INDEX_DrvDitherColor, "DrvDitherColor",
     [](PFN h, SURFOBJ* s) -> ULONG {
       ULONG colour = 0;
       // This hook takes the device handle instead of the surface, so a null surface becomes a
       // null handle. The unsigned sum turns a result of 0 into 1 and an all-ones result into 0,
       // which is the value the tests read as failure.
       return As<PFN_DrvDitherColor>(h)(s != nullptr ? s->dhpdev : nullptr, 0, 0x00FF00,
                                        &colour) +
              1;  // 0 (solid) counts as done
     }},
    {INDEX_DrvCopyBits, "DrvCopyBits",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvCopyBits>(h)(s, nullptr, nullptr, nullptr, nullptr, nullptr);
     }},
    {INDEX_DrvBitBlt, "DrvBitBlt",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvBitBlt>(h)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, 0xCCCC);
     }},
    {INDEX_DrvStretchBlt, "DrvStretchBlt",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvStretchBlt>(h)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, 0);
     }},
    {INDEX_DrvStretchBltROP, "DrvStretchBltROP",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvStretchBltROP>(h)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, 0, nullptr, 0);
     }},
    {INDEX_DrvPlgBlt, "DrvPlgBlt",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvPlgBlt>(h)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, 0);
     }},
    {INDEX_DrvTransparentBlt, "DrvTransparentBlt",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvTransparentBlt>(h)(s, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
     }},
    {INDEX_DrvAlphaBlend, "DrvAlphaBlend",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvAlphaBlend>(h)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
     }},
    {INDEX_DrvGradientFill, "DrvGradientFill",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvGradientFill>(h)(s, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                         nullptr, 0);
     }},
    {INDEX_DrvTextOut, "DrvTextOut",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvTextOut>(h)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, 0);
     }},
    {INDEX_DrvStrokePath, "DrvStrokePath",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvStrokePath>(h)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
     }},
    {INDEX_DrvFillPath, "DrvFillPath",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvFillPath>(h)(s, nullptr, nullptr, nullptr, nullptr, 0, 0);
     }},
    {INDEX_DrvStrokeAndFillPath, "DrvStrokeAndFillPath",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvStrokeAndFillPath>(h)(s, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, 0, 0);
     }},
    {INDEX_DrvPaint, "DrvPaint",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvPaint>(h)(s, nullptr, nullptr, nullptr, 0);
     }},
    {INDEX_DrvLineTo, "DrvLineTo",
     [](PFN h, SURFOBJ* s) -> ULONG {
       return As<PFN_DrvLineTo>(h)(s, nullptr, nullptr, 0, 0, 10, 10, nullptr, 0);
     }},
    {INDEX_DrvStartPage, "DrvStartPage",
     [](PFN h, SURFOBJ* s) -> ULONG { return As<PFN_DrvStartPage>(h)(s); }},
    {INDEX_DrvSendPage, "DrvSendPage",
     [](PFN h, SURFOBJ* s) -> ULONG { return As<PFN_DrvSendPage>(h)(s); }},
    {INDEX_DrvEscape, "DrvEscape",
     [](PFN h, SURFOBJ* s) -> ULONG {
       // The same shift as for DrvDitherColor: 0 is a legitimate answer here and must not look
       // like a failed call.
       return As<PFN_DrvEscape>(h)(s, 4242, 0, nullptr, 0, nullptr) + 1;  // 0: not supported
     }},
    {INDEX_DrvStartDoc, "DrvStartDoc",
     [](PFN h, SURFOBJ* s) -> ULONG {
       // The hook takes a pointer to writable text, so the name is a local string that lives until
       // the call returns, not a literal.
       std::u16string name = u"Document";
       return As<PFN_DrvStartDoc>(h)(s, name.data(), 1);
     }},
    {INDEX_DrvEndDoc, "DrvEndDoc",
     [](PFN h, SURFOBJ* s) -> ULONG { return As<PFN_DrvEndDoc>(h)(s, 0); }},
    {INDEX_DrvNextBand, "DrvNextBand",
     [](PFN h, SURFOBJ* s) -> ULONG {
       // The band hooks get a real point to work with; a null pointer here would add a second
       // missing input to the test.
       POINTL origin{};
       return As<PFN_DrvNextBand>(h)(s, &origin);
     }},
    {INDEX_DrvStartBanding, "DrvStartBanding",
     [](PFN h, SURFOBJ* s) -> ULONG {
       POINTL origin{};
       return As<PFN_DrvStartBanding>(h)(s, &origin);
     }},
};

// Linear search by function index. An index that is not in the table gives nullptr, which the
// first test reports under the hook's name before it calls anything.
PFN HookFor(ULONG index) {
  for (const DRVFN& entry : hookTable) {
    if (entry.iFunc == index) return entry.pfn;
  }
  return nullptr;
}

using HookTableTest = PluginTest;

// Until the subsystems take them over, every hook hands its call to the host's own function
// for the same index and answers what it answered.
TEST_F(HookTableTest, EveryHookReachesTheHostsOwnImplementation) {
  PublishAndEnable();
  // Without this check a hook lacking a row would simply go untested, as the loop walks the rows
  // and not the table.
  ASSERT_EQ(std::size(kHookCalls), kHookCount);
  for (const HookCall& c : kHookCalls) {
    // Cleared each round, so the comparison below also fails if a hook reaches the host twice or
    // calls a second function on the way.
    trace_.Clear();
    const PFN hook = HookFor(c.index);
    ASSERT_NE(hook, nullptr) << c.hostName;
    EXPECT_NE(c.call(hook, device_->surface()), 0u) << c.hostName;
    EXPECT_EQ(trace_.lines(), std::vector<std::string>{std::string("host ") + c.hostName});
  }
}

// Each hook is tried in three broken situations: a PDEV that found no host function, a surface
// with no device object, and no surface. With 23 rows that makes 69 calls, and none may crash or
// reach the host.
TEST_F(HookTableTest, HooksWithoutSomewhereToGoFail) {
  // A host that offers no functions at all.
  DRVENABLEDATA none{PRINTER_OEMINTF_VERSION, 0, nullptr};
  Publish();
  ASSERT_EQ(Enable(&none), S_OK);
  SURFOBJ unattached{};
  for (const HookCall& c : kHookCalls) {
    const PFN hook = HookFor(c.index);
    // For the two rows that add 1, a hook result of 0 arrives as 0 + 1 = 1, so 1 is what failure
    // looks like there. All other rows pass the hook's 0 on unchanged.
    const ULONG failed = c.index == INDEX_DrvDitherColor || c.index == INDEX_DrvEscape ? 1 : 0;
    EXPECT_EQ(c.call(hook, device_->surface()), failed) << c.hostName << " without host function";
    EXPECT_EQ(c.call(hook, &unattached), failed) << c.hostName << " without device object";
    EXPECT_EQ(c.call(hook, nullptr), failed) << c.hostName << " without surface";
  }
  // Proves that the failure values came from the hooks themselves and not from a host function
  // that was called and failed.
  EXPECT_TRUE(trace_.lines().empty());
}

}  // namespace
}  // namespace vq::test
