/*
 * Checks how ClassifyPrintPath turns the spooler's settings into two numbers in the private
 * devmode: the kind of print processor and the way the job is sent. The tests change
 * CurrentEnvironment().printer and call the function directly, except for one that lets enabling
 * do it. ClassifyPort, which names the kind of port from its text, is tested on its own. A printer
 * that cannot be read still gets a record, but without a printer handle nothing is written.
 */
#include "settings/PrintPath.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plugin/PluginFixture.h"
#include "win32/spooler.h"

namespace vq::test {
namespace {

class PrintPathTest : public PluginTest {
 protected:
  static PrinterSettings& printer() { return CurrentEnvironment().printer; }
  void* record() { return device_->privateDevmode().data(); }
  std::int32_t Kind() { return DevmodeInt32<devmode::kPrintProcessorKind>(record()); }
  std::int32_t Mode() { return DevmodeInt32<devmode::kPrintProcessorMode>(record()); }
};

TEST_F(PrintPathTest, EnablePdevRecordsTheOwnProcessorSpoolingALocalPrinter) {
  PublishAndEnable();
  EXPECT_EQ(Kind(), print_path::kOwnProcessor);
  EXPECT_EQ(Mode(), print_path::kOwnProcessorSpools);
}

TEST_F(PrintPathTest, KindAndModeFollowProcessorPortAttributesAndServer) {
  struct Case {
    const char* name;
    const char* processor;
    const char* port;
    DWORD attributes;
    std::optional<std::string> server;
    std::vector<std::string> datatypes;
    std::int32_t kind, mode;
  };
  const std::vector<std::string> two = {"RAW", "NT EMF 1.008"};
  // Kind goes by the whole processor name in any letter case, so QRNPRP.DLL is 3, another
  // processor. Mode is 1 for such a processor, a FILE: port, the direct or raw-only attribute, or
  // a server whose one datatype is RAW; otherwise it is 3 for kind 1 and 2 for kind 2. An empty
  // datatype list on a server does not count as raw only.
  const Case cases[] = {
      {"own, local", "QRNPRP", "USB001", 0, {}, two, 1, 3},
      {"own, letter case", "qrnPrp", "USB001", 0, {}, two, 1, 3},
      {"system", "WinPrint", "LPT1:", 0, {}, two, 2, 2},
      {"other", "ACMEPROC", "USB001", 0, {}, two, 3, 1},
      {"named with its extension", "QRNPRP.DLL", "USB001", 0, {}, two, 3, 1},
      {"file port", "QRNPRP", "file:", 0, {}, two, 1, 1},
      {"file port, system", "WINPRINT", "FILE:", 0, {}, two, 2, 1},
      {"direct", "QRNPRP", "USB001", PRINTER_ATTRIBUTE_DIRECT, {}, two, 1, 1},
      {"raw only", "WINPRINT", "USB001", PRINTER_ATTRIBUTE_RAW_ONLY, {}, two, 2, 1},
      {"queued", "QRNPRP", "USB001", PRINTER_ATTRIBUTE_QUEUED, {}, two, 1, 3},
      {"server, raw only", "QRNPRP", "USB001", 0, "\\\\SRV", {"RAW"}, 1, 1},
      {"server, two types", "QRNPRP", "USB001", 0, "\\\\SRV", two, 1, 3},
      {"server, no types", "WINPRINT", "USB001", 0, "\\\\SRV", {}, 2, 2},
      {"local, one type", "QRNPRP", "USB001", 0, {}, {"RAW"}, 1, 3},  // only servers count
  };
  for (const Case& c : cases) {
    printer().printProcessor = c.processor;
    printer().port = c.port;
    printer().attributes = c.attributes;
    printer().server = c.server;
    printer().datatypes = c.datatypes;
    ClassifyPrintPath(devobj());
    EXPECT_EQ(Kind(), c.kind) << c.name;
    EXPECT_EQ(Mode(), c.mode) << c.name;
  }
}

TEST_F(PrintPathTest, AnUnreadablePrinterGoesDirectly) {
  // Refuses the next allocation, so nothing that allocates may come between this line and the
  // call.
  CurrentEnvironment().heapFailAt = 1;  // the printer's information finds no memory
  ClassifyPrintPath(devobj());
  EXPECT_EQ(Kind(), print_path::kOtherProcessor);
  EXPECT_EQ(Mode(), print_path::kDirect);
  EXPECT_EQ(ClassifyPort(nullptr), PortCode::kUnknown);
}

TEST_F(PrintPathTest, WithoutAPrinterHandleNothingIsRecorded) {
  // 7 is not among the kinds and modes of the table above, so a write would show.
  SetDevmodeInt32<devmode::kPrintProcessorKind>(record(), 7);
  SetDevmodeInt32<devmode::kPrintProcessorMode>(record(), 7);
  devobj()->hPrinter = nullptr;
  ClassifyPrintPath(devobj());
  EXPECT_EQ(Kind(), 7);
  EXPECT_EQ(Mode(), 7);
  ClassifyPrintPath(nullptr);
}

TEST_F(PrintPathTest, PortKindIsTheFirstOfItsListThatTheNameMentions) {
  struct Case {
    const char* port;
    PortCode code;
  };
  // The order of the list decides, not the place in the name: USB-FILE: is USB and FILE:LPT2: is
  // LPT2, as both are tried before FILE. LPT1 without its colon matches nothing, and neither does
  // a share name, though a path with a drive letter is kPath.
  const Case cases[] = {
      {"LPT1:", PortCode::kLpt1},          {"lpt2:", PortCode::kLpt2},
      {"LPT3:", PortCode::kLpt3},          {"LPT4:", PortCode::kUnknown},
      {"LPT1", PortCode::kUnknown},        {"USB001", PortCode::kUsb},
      {"Dot4_001", PortCode::kDot4},       {"FILE:", PortCode::kFile},
      {"C:\\out.prn", PortCode::kPath},    {"\\\\srv\\q", PortCode::kUnknown},
      {"USB-FILE:", PortCode::kUsb},       {"FILE:LPT2:", PortCode::kLpt2},
      {"IP_10.0.0.7", PortCode::kUnknown}, {"", PortCode::kUnknown},
  };
  for (const Case& c : cases) {
    printer().port = c.port;
    EXPECT_EQ(ClassifyPort(devobj()->hPrinter), c.code) << c.port;
  }
}

}  // namespace
}  // namespace vq::test
