/*
 * Checks the plug-in object as the host sees it: its answers about itself, the hook table it hands
 * out, the services it accepts and the flags it reports. Output buffers and counters are filled
 * with marker values before a call, so a refused request can be seen to have written nothing. The
 * tests also pin down how a failure is told, by result code alone or with a last error as well.
 * Services must have been published successfully before a PDEV can be enabled, and a refused
 * publication may be followed by a good one.
 */
#include "entry/RenderPlugin.h"

#include <gtest/gtest.h>

#include <cstring>

#include "entry/HookTable.h"
#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

using RenderPluginTest = PluginTest;

// The size must be exactly 4: a buffer of 8 is refused just like one of 2. A wrong size still
// reports the 4 bytes needed, while an unknown mode leaves the needed size alone. None of these
// refusals sets a last error.
TEST_F(RenderPluginTest, GetInfoAnswersEachValueInExactlyFourBytes) {
  constexpr DWORD kUntouched = 0xAAAAAAAA;
  struct Case {
    const char* name;
    DWORD mode;
    DWORD size;
    HRESULT result;
    DWORD needed;
    DWORD value;
  };
  const Case cases[] = {
      {"signature", OEMGI_GETSIGNATURE, 4, S_OK, 4, 0x56515549},
      {"interface version", OEMGI_GETINTERFACEVERSION, 4, S_OK, 4, 0x00010000},
      {"plug-in version", OEMGI_GETVERSION, 4, S_OK, 4, 0x0011000B},
      {"larger buffer", OEMGI_GETINTERFACEVERSION, 8, E_FAIL, 4, kUntouched},
      {"smaller buffer", OEMGI_GETSIGNATURE, 2, E_FAIL, 4, kUntouched},
      {"unknown mode", 4, 4, E_FAIL, kUntouched, kUntouched},
  };
  for (const auto& c : cases) {
    // The second element lies just past the four bytes of the answer and catches a write that goes
    // too far.
    DWORD value[2] = {kUntouched, kUntouched};
    DWORD needed = kUntouched;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(plugin_->GetInfo(c.mode, value, c.size, &needed), c.result) << c.name;
    EXPECT_EQ(needed, c.needed) << c.name;
    EXPECT_EQ(value[0], c.value) << c.name;
    EXPECT_EQ(value[1], kUntouched) << c.name;
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << c.name;
  }
  // The signature's bytes read I, U, Q, V in memory.
  char bytes[4];
  DWORD needed = 0;
  // The value 0x56515549 is stored low byte first: 0x49 is I, 0x55 is U, 0x51 is Q and 0x56 is V.
  ASSERT_EQ(plugin_->GetInfo(OEMGI_GETSIGNATURE, bytes, 4, &needed), S_OK);
  EXPECT_EQ(std::string(bytes, 4), "IUQV");
}

// Unlike a wrong size, a missing pointer does set a last error. The pointer for the needed size is
// required even when the buffer itself would do.
TEST_F(RenderPluginTest, GetInfoWithoutBufferOrNeededSizeIsInvalidData) {
  DWORD value = 0;
  DWORD needed = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(plugin_->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(plugin_->GetInfo(OEMGI_GETSIGNATURE, &value, 4, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(RenderPluginTest, GetImplementedMethodNamesExactlyTwelveMethods) {
  const char* implemented[] = {"GetInfo",         "DevMode",     "EnableDriver",
                               "DisableDriver",   "EnablePDEV",  "DisablePDEV",
                               "ResetPDEV",       "DriverDMS",   "CommandCallback",
                               "HalftonePattern", "SendFontCmd", "TextOutAsBitmap"};
  for (const char* name : implemented) {
    // The method takes a pointer to writable text, so each name is passed as a copy.
    std::string copy = name;
    EXPECT_EQ(plugin_->GetImplementedMethod(copy.data()), S_OK) << name;
  }
  // Names must match exactly: a difference in case, a trailing blank or an empty name is enough
  // for S_FALSE. That code counts as a success for the SUCCEEDED macro, so callers have to compare
  // with S_OK.
  const char* others[] = {"ImageProcessing",
                          "FilterGraphics",
                          "Compression",
                          "MemoryUsage",
                          "DownloadFontHeader",
                          "DownloadCharGlyph",
                          "TTDownloadMethod",
                          "OutputCharStr",
                          "TTYGetInfo",
                          "PublishDriverInterface",
                          "GetImplementedMethod",
                          "getinfo",
                          "GetInfo ",
                          "EnablePdev",
                          ""};
  for (const char* name : others) {
    std::string copy = name;
    EXPECT_EQ(plugin_->GetImplementedMethod(copy.data()), S_FALSE) << '"' << name << '"';
  }
  EXPECT_EQ(plugin_->GetImplementedMethod(nullptr), S_FALSE);
}

// These are the first nine names of the list refused above, so the two answers must change
// together if one of the methods is ever implemented. Null arguments and a device object without a
// PDEV must not matter.
TEST_F(RenderPluginTest, MethodsNotImplementedSaySo) {
  DEVOBJ* d = devobj();
  EXPECT_EQ(plugin_->ImageProcessing(d, nullptr, nullptr, nullptr, 0, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->FilterGraphics(d, nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(plugin_->Compression(d, nullptr, nullptr, 0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->MemoryUsage(d, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->TTYGetInfo(d, 0, nullptr, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->DownloadFontHeader(d, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->DownloadCharGlyph(d, nullptr, 0, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->TTDownloadMethod(d, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->OutputCharStr(d, nullptr, 0, 0, nullptr), E_NOTIMPL);
}

TEST_F(RenderPluginTest, EnableDriverHandsOutTheHookTableOnlyForItsInterface) {
  struct Case {
    const char* name;
    DWORD version;
    DWORD size;
  };
  const Case refused[] = {
      {"size 11", PRINTER_OEMINTF_VERSION, 11},
      {"one byte short of the record written", PRINTER_OEMINTF_VERSION, sizeof(DRVENABLEDATA) - 1},
      {"other version", 0x00020000, sizeof(DRVENABLEDATA)}};
  for (const auto& c : refused) {
    // The sevens must survive a refusal, which shows that version and size are checked before
    // anything is written.
    DRVENABLEDATA data{7, 7, nullptr};
    EXPECT_EQ(plugin_->EnableDriver(c.version, c.size, &data), E_FAIL) << c.name;
    EXPECT_EQ(data.iDriverVersion, 7u) << c.name;
    EXPECT_EQ(data.c, 7u) << c.name;
  }
  EXPECT_EQ(plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof(DRVENABLEDATA), nullptr), E_FAIL);

  DRVENABLEDATA data{};
  ASSERT_EQ(plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof(DRVENABLEDATA), &data), S_OK);
  EXPECT_EQ(data.iDriverVersion, 0x00010000u);
  ASSERT_EQ(data.c, 23u);
  // The order counts as well as the contents, because a PDEV keeps the host's functions in an
  // array that runs parallel to this table.
  const ULONG order[] = {12, 13, 19, 18, 20, 69, 70, 74, 71, 68, 23, 14,
                         15, 16, 17, 31, 33, 32, 24, 35, 34, 58, 57};
  for (size_t i = 0; i < 23; ++i) {
    EXPECT_EQ(data.pdrvfn[i].iFunc, order[i]) << "position " << i + 1;
    EXPECT_NE(data.pdrvfn[i].pfn, nullptr) << "position " << i + 1;
  }
}

// Counts the host's interface being asked for, and can refuse it.
class ServicesProbe final : public IUnknown {
 public:
  ServicesProbe(IPrintOemDriverUni* services, bool refuse) : services_(services), refuse_(refuse) {}
  // Counts the request even when it refuses it. Otherwise the services object answers for itself,
  // so what the plug-in receives is the real interface and not this probe.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    ++queries;
    if (refuse_) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return services_->QueryInterface(riid, ppv);
  }
  // Fixed counts, because the probes are local variables of the tests and must not delete
  // themselves.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  int queries = 0;

 private:
  // Borrowed from the fixture's device, which has to outlive the probe.
  IPrintOemDriverUni* services_;
  bool refuse_;
};

TEST_F(RenderPluginTest, PublishDriverInterfaceKeepsTheFirstInterface) {
  ServicesProbe first(device_->services(), false);
  ServicesProbe second(device_->services(), false);
  EXPECT_EQ(plugin_->PublishDriverInterface(&first), S_OK);
  // Answers S_OK although nothing is taken over; the query counters below show that the second
  // object was not even asked.
  EXPECT_EQ(plugin_->PublishDriverInterface(&second), S_OK);
  EXPECT_EQ(first.queries, 1);
  EXPECT_EQ(second.queries, 0);
}

// A refused or null publication stores nothing, so enabling then fails with invalid data and
// leaves no record behind. The failure does not stick, since only a successful publication counts
// as the first.
TEST_F(RenderPluginTest, RefusedInterfaceLeavesNoServicesSoNoPdevCanBeEnabled) {
  ServicesProbe refusing(device_->services(), true);
  EXPECT_EQ(plugin_->PublishDriverInterface(&refusing), E_FAIL);
  EXPECT_EQ(plugin_->PublishDriverInterface(nullptr), E_FAIL);

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(Enable(), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(devobj()->pdevOEM, nullptr);
  EXPECT_EQ(returnedPdev_, nullptr);
  EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_);

  // A later publication that works lets the PDEV come.
  EXPECT_EQ(plugin_->PublishDriverInterface(device_->services()), S_OK);
  EXPECT_EQ(Enable(), S_OK);
}

TEST_F(RenderPluginTest, DriverDmsReportsTheHookFlagsOfAVectorPdev) {
  PublishAndEnable();
  // The buffer starts with a marker, so the flags of 0 without vector drawing are shown to be
  // really written. Passing no pointer for the needed size is allowed here.
  for (const auto& [vector, flags] : {std::pair{0, 0u}, std::pair{1, 0x0003A4FFu}}) {
    pdev()->vectorEnabled = vector;
    DWORD value = 0xAAAAAAAA;
    EXPECT_EQ(plugin_->DriverDMS(devobj(), &value, sizeof value, nullptr), S_OK);
    EXPECT_EQ(value, flags);
  }
}

TEST_F(RenderPluginTest, DriverDmsNeedsAllItsInputs) {
  PublishAndEnable();
  DWORD value = 0xAAAAAAAA;
  DWORD needed = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(plugin_->DriverDMS(nullptr, &value, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(plugin_->DriverDMS(devobj(), nullptr, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);

  // Kept so the device object can be made whole again before the test ends.
  void* devmode = devobj()->pOEMDM;
  devobj()->pOEMDM = nullptr;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(plugin_->DriverDMS(devobj(), &value, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  devobj()->pOEMDM = devmode;
  // One check covers all three refusals, as none of them may touch the buffer.
  EXPECT_EQ(value, 0xAAAAAAAAu);
}

// A buffer too small for the flags is refused rather than written past.
TEST_F(RenderPluginTest, DriverDmsRefusesABufferShorterThanFourBytes) {
  PublishAndEnable();
  pdev()->vectorEnabled = 1;
  unsigned char buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  DWORD needed = 0;
  SetLastError(ERROR_SUCCESS);
  // Three bytes would hold part of the flags, but nothing is written in part: the call fails,
  // reports the 4 bytes needed and leaves the buffer as it was.
  EXPECT_EQ(plugin_->DriverDMS(devobj(), buffer, 3, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(std::memcmp(buffer, "\xAA\xAA\xAA\xAA", 4), 0);
  // With size 0 and nowhere to report the needed size, the call must still fail cleanly.
  EXPECT_EQ(plugin_->DriverDMS(devobj(), buffer, 0, nullptr), E_FAIL);
  EXPECT_EQ(std::memcmp(buffer, "\xAA\xAA\xAA\xAA", 4), 0);
}

TEST_F(RenderPluginTest, CommandCallbackNeverWritesItsResult) {
  PublishAndEnable();
  INT result = 12345;
  // Number 12 has output to write and the others do not, yet the result stays as it was for each
  // of them. The call after the loop shows the same for a null device object.
  for (DWORD callback : {0u, 6u, 12u, 99u}) {
    EXPECT_EQ(plugin_->CommandCallback(devobj(), callback, 0, nullptr, &result), S_OK);
  }
  EXPECT_EQ(plugin_->CommandCallback(nullptr, 12, 0, nullptr, &result), S_OK);
  EXPECT_EQ(result, 12345);
}

}  // namespace
}  // namespace vq::test
