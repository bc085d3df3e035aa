/*
 * Checks how the plug-in's device record comes to life, is carried over a reset and is freed
 * again. Most tests publish the host's services, call EnablePDEV and inspect the record hanging on
 * the device object; the vector tests attach a prepared record and run the worker directly.
 * Ownership is followed by counting: heap blocks and palettes are compared with the numbers taken
 * at the start, after failures as well as after DisablePDEV. The fixture disables the PDEV once
 * more at the end of each test, which has no effect where a test has already done so.
 */
#include "entry/PdevLifecycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ddi/engine.h"
#include "entry/HookTable.h"
#include "hostfunctions.h"
#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

using PdevLifecycleTest = PluginTest;

// The orientation is changed before enabling because EnablePDEV takes it from the public devmode.
// The one additional heap block is the record itself.
TEST_F(PdevLifecycleTest, EnabledPdevIsAttachedAndReturned) {
  device_->publicDevmode().dmOrientation = DMORIENT_LANDSCAPE;
  PublishAndEnable();
  ASSERT_NE(pdev(), nullptr);
  EXPECT_EQ(returnedPdev_, pdev());
  EXPECT_EQ(pdev()->driverServices, device_->services());
  EXPECT_EQ(pdev()->orientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_ + 1);
}

// The host's table is searched by function index, up to its own count only.
TEST_F(PdevLifecycleTest, HostHooksFollowTheHookTableOrder) {
  // Makes two functions unavailable in different ways: DrvPaint is taken out of the table, while
  // DrvTransparentBlt stays as the last entry but lies beyond the count passed on. A search that
  // ran past the count would still find it.
  std::vector<DRVFN> table = host::HostFunctionTable();
  std::erase_if(table, [](const DRVFN& f) { return f.iFunc == INDEX_DrvPaint; });
  ASSERT_EQ(table.back().iFunc, INDEX_DrvTransparentBlt);
  DRVENABLEDATA hostFunctions{PRINTER_OEMINTF_VERSION, static_cast<ULONG>(table.size() - 1),
                              table.data()};
  Publish();
  ASSERT_EQ(Enable(&hostFunctions), S_OK);

  // Slot n of hostHooks belongs to entry n of the plug-in's hook table, whatever the order of the
  // host's table. A function the host doesn't offer leaves null in its slot.
  for (size_t position = 0; position < kHookCount; ++position) {
    const ULONG index = hookTable[position].iFunc;
    const PFN expected = index == INDEX_DrvPaint || index == INDEX_DrvTransparentBlt
                             ? nullptr
                             : host::HostFunction(index);
    EXPECT_EQ(pdev()->hostHooks[position], expected) << "function index " << index;
  }
}

TEST_F(PdevLifecycleTest, ColourPdevStartsWithNothingSentAndWidensTheDeviceCaps) {
  device_->SetPrivateDevmode(PrivateDevmode(kColorModeColour));
  // Set to 8 so that the zeros expected below must have been written by EnablePDEV.
  device_->devInfo().cxDither = device_->devInfo().cyDither = 8;
  PublishAndEnable();
  const RenderPdev& p = *pdev();
  EXPECT_EQ(p.currentRop, -1);
  EXPECT_EQ(p.currentRenderMode, -1);
  EXPECT_EQ(p.currentColourSetting, -1);
  EXPECT_EQ(p.currentColourContext, 255);
  // Unknown: the job's reset leaves the printer transparent, so the first image sends its mode.
  EXPECT_EQ(p.currentSourceTransparency, -1);
  EXPECT_EQ(p.currentPatternTransparency, -1);
  EXPECT_EQ(p.inVectorMode, 0);
  // Without vector graphics there is no device palette.
  EXPECT_EQ(p.devicePalette, nullptr);
  EXPECT_EQ(p.devicePaletteMode, 1);

  const DEVINFO& info = device_->devInfo();
  EXPECT_EQ(info.flGraphicsCaps, 0xE00001FFu);
  EXPECT_EQ(info.cxDither, 0);
  EXPECT_EQ(info.cyDither, 0);
  EXPECT_EQ(info.iDitherFormat, BMF_24BPP);
}

// The device description is copied before enabling and compared byte for byte afterwards. The
// state fields start at 0 here, where a colour PDEV has -1 or 255.
TEST_F(PdevLifecycleTest, MonochromePdevLeavesColourStateAndDeviceInfoAlone) {
  const DEVINFO before = device_->devInfo();
  PublishAndEnable();
  EXPECT_EQ(std::memcmp(&before, &device_->devInfo(), sizeof before), 0);
  const RenderPdev& p = *pdev();
  EXPECT_EQ(p.currentRop, 0);
  EXPECT_EQ(p.currentRenderMode, 0);
  EXPECT_EQ(p.currentColourSetting, 0);
  EXPECT_EQ(p.currentColourContext, 0);
  EXPECT_EQ(p.currentSourceTransparency, 0);
  EXPECT_EQ(p.devicePaletteMode, 0);
  EXPECT_EQ(p.devicePalette, nullptr);
}

// The worker completes a PDEV the feature snapshot found drawing vectors.
class VectorPdevTest : public PluginTest {
 protected:
  // Stands in for the feature snapshot by building the record the worker expects to find. The
  // block comes from LocalAlloc, so it is in the heap count, and placement new then gives the
  // members their defaults. The device object holds the record from here on, and DisablePDEV or a
  // failing worker frees it.
  RenderPdev* AttachVectorPdev() {
    void* block = LocalAlloc(LPTR, sizeof(RenderPdev));
    auto* p = new (block) RenderPdev{};
    p->vectorEnabled = 1;
    p->driverServices = device_->services();
    devobj()->pdevOEM = p;
    return p;
  }
  // Goes past the plug-in's EnablePDEV, so that the worker starts with the record attached by the
  // test. On success it returns that same record, on failure null.
  RenderPdev* RunWorker() {
    return EnablePdevWorker(devobj(), printerName_.data(), 0, nullptr, sizeof(GDIINFO),
                            &device_->gdiInfo(), sizeof(DEVINFO), &device_->devInfo(),
                            device_->hostFunctions());
  }
  // The base comes first, as it resets the environment and creates the device. The palettes are
  // counted only after that.
  void SetUp() override {
    PluginTest::SetUp();
    device_->SetPrivateDevmode(PrivateDevmode(kColorModeColour));
    palettesAtStart_ = LivePaletteCount();
  }
  size_t palettesAtStart_ = 0;
};

// The same palette handle must be in the record and in DEVINFO, and the engine must know it. An
// RGB palette has no entries of its own, hence the colour count of 0. Disabling then brings the
// palette count back to where it began.
TEST_F(VectorPdevTest, ColourVectorPdevOwnsAnRgbDevicePalette) {
  RenderPdev* p = AttachVectorPdev();
  ASSERT_EQ(RunWorker(), p);
  ASSERT_NE(p->devicePalette, nullptr);
  EXPECT_EQ(device_->devInfo().hpalDefault, p->devicePalette);
  EXPECT_EQ(p->devicePaletteMode, 4);
  const PaletteInfo* palette = LookupPalette(p->devicePalette);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->mode, PAL_RGB);
  EXPECT_EQ(palette->colourCount, 0u);
  EXPECT_EQ(LivePaletteCount(), palettesAtStart_ + 1);

  EXPECT_EQ(plugin_->DisablePDEV(devobj()), S_OK);
  EXPECT_EQ(LivePaletteCount(), palettesAtStart_);
  EXPECT_EQ(devobj()->pdevOEM, nullptr);
}

// The host never disables a PDEV it did not get, so a failed EnablePDEV must not leave one
// behind, nor the palette and colour tags it held.
TEST_F(VectorPdevTest, FailureAfterThePaletteReleasesEverything) {
  // The returned pointer is not kept, because the failing worker frees the record behind it.
  AttachVectorPdev();
  devobj()->pPublicDM = nullptr;
  // Cleared first, so the error code found afterwards can only come from the worker.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(RunWorker(), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(devobj()->pdevOEM, nullptr);
  EXPECT_EQ(LivePaletteCount(), palettesAtStart_);
  EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_);
}

TEST_F(VectorPdevTest, FailureReleasesTheColourTagsTheRecordHolds) {
  device_->SetPrivateDevmode(PrivateDevmode(kColorModeMonochrome));
  RenderPdev* p = AttachVectorPdev();
  // Each node is put in front of the list. With two of them, freeing just the head would leave a
  // block behind and show in the count.
  for (int i = 0; i < 2; ++i) {
    auto* node = static_cast<ColourTagNode*>(LocalAlloc(LPTR, sizeof(ColourTagNode)));
    node->next = p->colourTagList;
    p->colourTagList = node;
  }
  devobj()->pPublicDM = nullptr;
  EXPECT_EQ(RunWorker(), nullptr);
  EXPECT_EQ(devobj()->pdevOEM, nullptr);
  EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_);
}

TEST_F(PdevLifecycleTest, FailedEnableLeavesNoPdevBehind) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas can capture nothing and get the test as their
    // argument.
    void (*breakIt)(PdevLifecycleTest&);
  };
  const Case cases[] = {
      {"no public devmode", [](PdevLifecycleTest& t) { t.devobj()->pPublicDM = nullptr; }},
      {"no private devmode", [](PdevLifecycleTest& t) { t.device_->SetPrivateDevmode({}); }},
      {"heap refuses", [](PdevLifecycleTest&) { CurrentEnvironment().heapFailAt = 1; }},
  };
  Publish();
  for (const auto& c : cases) {
    // Both devmodes are restored in each round, as the case before may have taken one away. Each
    // round then fails for its own reason alone.
    device_->SetPrivateDevmode(PrivateDevmode(kColorModeColour));
    devobj()->pPublicDM = &device_->publicDevmode();
    c.breakIt(*this);
    EXPECT_EQ(Enable(), E_FAIL) << c.name;
    EXPECT_EQ(devobj()->pdevOEM, nullptr) << c.name;
    EXPECT_EQ(returnedPdev_, nullptr) << c.name;
    EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_) << c.name;
    // Switched off again so that the refusal doesn't reach allocations made after this case.
    CurrentEnvironment().heapFailAt = 0;
  }
  devobj()->pPublicDM = &device_->publicDevmode();
}

// The device description is written by EnablePDEV; one the host did not give in full is
// refused instead of written past.
TEST_F(PdevLifecycleTest, MissingOrShortDeviceDescriptionIsRefused) {
  Publish();
  PDEVOEM out = nullptr;
  GDIINFO& gdi = device_->gdiInfo();
  DEVINFO& info = device_->devInfo();
  struct Case {
    const char* name;
    ULONG gdiSize;
    GDIINFO* gdi;
    ULONG infoSize;
    DEVINFO* info;
  };
  // Each case spoils one thing, either the pointer with its size left right or the size with its
  // pointer left right, so that all four checks are seen to work separately.
  const Case cases[] = {
      {"no GDIINFO", sizeof gdi, nullptr, sizeof info, &info},
      {"short GDIINFO", sizeof gdi - 4, &gdi, sizeof info, &info},
      {"no DEVINFO", sizeof gdi, &gdi, sizeof info, nullptr},
      {"short DEVINFO", sizeof gdi, &gdi, 4, &info},
  };
  for (const auto& c : cases) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(plugin_->EnablePDEV(devobj(), printerName_.data(), 0, nullptr, c.gdiSize, c.gdi,
                                  c.infoSize, c.info, device_->hostFunctions(), &out),
              E_FAIL)
        << c.name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.name;
    EXPECT_EQ(devobj()->pdevOEM, nullptr) << c.name;
    EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_) << c.name;
  }
  // Without a device object there is nowhere to look for a record, so only the result is checked.
  EXPECT_EQ(plugin_->EnablePDEV(nullptr, printerName_.data(), 0, nullptr, sizeof gdi, &gdi,
                                sizeof info, &info, device_->hostFunctions(), &out),
            E_FAIL);
}

// Builds a colour-tag list whose strings name the list and the node.
void AttachTags(RenderPdev& p, const std::u16string& list, int count) {
  // The link points at the place where the next node belongs, first the list head and then the
  // last node's next field. Nodes are thus appended in order: "old" with a count of 3 gives old0,
  // old1, old2.
  ColourTagNode** link = &p.colourTagList;
  for (int i = 0; i < count; ++i) {
    auto* node = static_cast<ColourTagNode*>(LocalAlloc(LPTR, sizeof(ColourTagNode)));
    ASSERT_NE(node, nullptr);
    const std::u16string text = list + static_cast<char16_t>(u'0' + i);
    // The text is copied without a terminator; LPTR has zeroed the node, so the unit after it ends
    // the string.
    for (WCHAR* field : {node->objectType, node->tagKind, node->optionKeyword, node->commandText}) {
      std::copy(text.begin(), text.end(), field);
    }
    *link = node;
    link = &node->next;
  }
}

// Reads up to the first zero unit, so the field must be terminated. That is also what makes the
// check of the cut document name below meaningful.
std::u16string Text(const WCHAR* units) { return std::u16string(units); }

// Two devices are enabled at once, and their records get different values wherever a field could
// be copied or kept. After the reset each field shows which record it came from.
TEST_F(PdevLifecycleTest, ResetCarriesJobStateIntoTheNewPdevAndKeepsItsOwnGeometry) {
  host::HostDevice next(job_, trace_);
  next.SetPrivateDevmode(PrivateDevmode(kColorModeMonochrome));
  PublishAndEnable();
  PDEVOEM nextPdev = nullptr;
  ASSERT_EQ(plugin_->EnablePDEV(next.devobj(), printerName_.data(), 0, nullptr, sizeof(GDIINFO),
                                &next.gdiInfo(), sizeof(DEVINFO), &next.devInfo(),
                                next.hostFunctions(), &nextPdev),
            S_OK);
  RenderPdev& from = *pdev();
  RenderPdev& to = *PdevOf(next.devobj());

  AttachTags(from, u"old", 3);
  AttachTags(to, u"new", 2);
  from.jobId = 42;
  from.vectorEnabled = 1;
  from.orientation = 2;
  std::u16string longName(300, u'd');
  // Fills the field to its last unit. The reset has to give up one unit for the terminator, so the
  // copy is expected to be one shorter than the field.
  std::copy_n(longName.begin(), kDocumentNameUnits, from.documentName);  // not terminated
  // Five units: the four letters and their terminator.
  std::copy_n(u"user", 5, from.pjlUserName);
  from.logicalPageRecords[15] = {7, 1, 2, 3, 4, 1};
  from.bitmapFontCache[3] = {45.0f, 2};
  from.manualDuplexActive = 1;
  from.simplexNoManualDuplex = 1;
  from.marginX = 99;
  from.posterOption = 3;
  to.marginX = 11;
  to.posterOption = 1;
  // Kept from before the reset, to show that the new PDEV goes on calling the functions of its own
  // host table.
  PFN ownHook = to.hostHooks[kHookStrokePath];

  // The old device context comes first and the new one second; state moves from the first to the
  // second.
  EXPECT_EQ(plugin_->ResetPDEV(devobj(), next.devobj()), S_OK);

  EXPECT_EQ(to.jobId, 42);
  EXPECT_EQ(to.vectorEnabled, 1);
  EXPECT_EQ(to.orientation, 2);
  EXPECT_EQ(Text(to.documentName), longName.substr(0, kDocumentNameUnits - 1));
  EXPECT_EQ(Text(to.pjlUserName), u"user");
  EXPECT_EQ(to.logicalPageRecords[15].pageNumber, 7);
  EXPECT_EQ(to.logicalPageRecords[15].pageOrientation, 1);
  EXPECT_EQ(to.bitmapFontCache[3].angle, 45.0f);
  EXPECT_EQ(to.manualDuplexActive, 1);
  EXPECT_EQ(to.simplexNoManualDuplex, 1);
  // What the new device context measured for itself stays.
  EXPECT_EQ(to.marginX, 11);
  EXPECT_EQ(to.posterOption, 1);
  EXPECT_EQ(to.hostHooks[kHookStrokePath], ownHook);

  // Three old nodes over two new ones: the two pairs are copied, nothing more is made.
  ASSERT_NE(to.colourTagList, nullptr);
  ASSERT_NE(to.colourTagList->next, nullptr);
  EXPECT_EQ(to.colourTagList->next->next, nullptr);
  EXPECT_EQ(Text(to.colourTagList->objectType), u"old0");
  EXPECT_EQ(Text(to.colourTagList->next->commandText), u"old1");

  // The second device belongs to this test, and the fixture disables only its own. Without this
  // call the second record and its tags would remain in the heap count.
  EXPECT_EQ(plugin_->DisablePDEV(next.devobj()), S_OK);
  EXPECT_EQ(next.devobj()->pdevOEM, nullptr);
}

TEST_F(PdevLifecycleTest, ResetOrDisableWithoutPdevDoesNothing) {
  PublishAndEnable();
  // A value that a fresh record wouldn't be expected to hold, so a reset that copied from the bare
  // device would show.
  const int jobId = pdev()->jobId = 5;
  host::HostDevice bare(job_, trace_);
  // The bare device was never enabled and has no record. It is tried as source and as target, and
  // a null device object as source; each call succeeds and changes nothing.
  EXPECT_EQ(plugin_->ResetPDEV(bare.devobj(), devobj()), S_OK);
  EXPECT_EQ(plugin_->ResetPDEV(devobj(), bare.devobj()), S_OK);
  EXPECT_EQ(plugin_->ResetPDEV(nullptr, devobj()), S_OK);
  EXPECT_EQ(pdev()->jobId, jobId);
  EXPECT_EQ(plugin_->DisablePDEV(bare.devobj()), S_OK);
  EXPECT_EQ(plugin_->DisablePDEV(nullptr), S_OK);
}

TEST_F(PdevLifecycleTest, DisableFreesTheColourTagList) {
  PublishAndEnable();
  AttachTags(*pdev(), u"tag", 3);
  // Four blocks more than at the start: the record and its three tags.
  EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_ + 4);
  EXPECT_EQ(plugin_->DisablePDEV(devobj()), S_OK);
  EXPECT_EQ(devobj()->pdevOEM, nullptr);
  EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_);
}

}  // namespace
}  // namespace vq::test
