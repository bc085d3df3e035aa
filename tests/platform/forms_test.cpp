// The spooler's forms (flags, sizes, names after the records, the size query) and the device
// capabilities of the machine's printer (counts, numbers, fixed-width names).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "environment.h"
#include "win32/spooler.h"
#include "win32/text.h"

namespace {

// The tests fill the simulated printer's lists and read them back through the spooler calls,
// checking the exact layout of what is written. EnumFormsW follows the two-call pattern: the first
// call reports the bytes needed, the second fills records followed by their names.
// DeviceCapabilitiesW returns a count when it gets no buffer and fills fixed-size entries when it
// gets one. Guard values placed in the buffers show that nothing is written beyond the answer or
// after a refusal.
std::string Text(LPCWSTR text) { return text == nullptr ? "(null)" : vq::Utf16ToUtf8(text); }

class FormsTest : public ::testing::Test {
 protected:
  // A bare Environment has no forms, unlike the default machine that ResetEnvironment installs
  // when called without an argument, so each test lists exactly the forms it needs.
  void SetUp() override { vq::ResetEnvironment(vq::Environment{}); }
  // Bound before SetUp runs. It stays valid because a reset replaces the contents of the current
  // machine and not the object itself.
  vq::PrinterSettings& printer_ = vq::CurrentEnvironment().printer;
};

TEST_F(FormsTest, FormsCarryFlagsSizesAndNamesInOrder) {
  printer_.forms = {{"Letter", false},
                    {"a4", false},
                    {"Envelope #10", false},
                    {"My Label", true},
                    {"B5 (JIS)", true}};
  DWORD needed = 0;
  // Starts at a wrong value so that the check below proves the failing call wrote the zero.
  DWORD returned = 7;
  ASSERT_FALSE(EnumFormsW(vq::MachinePrinterHandle(), 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(returned, 0u);
  ASSERT_GT(needed, 5 * sizeof(FORM_INFO_1W));

  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumFormsW(vq::MachinePrinterHandle(), 1, buffer.data(), needed, &needed, &returned));
  ASSERT_EQ(returned, 5u);
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());

  struct Expected {
    const char* name;
    DWORD flags;
    LONG width;
    LONG height;
  };
  // Sizes are in thousandths of a millimetre: Letter is 8.5 inches wide, which is 215.9 mm or
  // 215900. The size follows from the form's name in any case, so "a4" has one and "My Label" gets
  // zero. The flag comes from the entry alone, which is why B5 (JIS) is a user form here and still
  // has its size.
  const Expected expected[] = {
      {"Letter", FORM_BUILTIN, 215900, 279400},       {"a4", FORM_BUILTIN, 210000, 297000},
      {"Envelope #10", FORM_BUILTIN, 104775, 241300}, {"My Label", FORM_USER, 0, 0},
      {"B5 (JIS)", FORM_USER, 182000, 257000},
  };
  for (size_t i = 0; i < 5; ++i) {
    const FORM_INFO_1W& form = forms[i];
    EXPECT_EQ(Text(form.pName), expected[i].name);
    EXPECT_EQ(form.Flags, expected[i].flags) << expected[i].name;
    EXPECT_EQ(form.Size.cx, expected[i].width) << expected[i].name;
    EXPECT_EQ(form.Size.cy, expected[i].height) << expected[i].name;
    EXPECT_EQ(form.ImageableArea.left, 0);
    EXPECT_EQ(form.ImageableArea.top, 0);
    EXPECT_EQ(form.ImageableArea.right, expected[i].width);
    EXPECT_EQ(form.ImageableArea.bottom, expected[i].height);
    // The name pointers must lead into the caller's own buffer, after the last record, and the
    // terminator has to fit as well. Memory owned by the spooler would leave the caller with
    // pointers it cannot keep.
    const auto* at = reinterpret_cast<const BYTE*>(form.pName);
    EXPECT_GE(at, buffer.data() + 5 * sizeof(FORM_INFO_1W));
    EXPECT_LE(at + (WideLength(form.pName) + 1) * sizeof(WCHAR), buffer.data() + buffer.size());
  }
}

TEST_F(FormsTest, DefaultFormsAreTheUsualBuiltInOnesWithKnownSizes) {
  vq::ResetEnvironment();
  DWORD needed = 0;
  DWORD returned = 0;
  EnumFormsW(vq::MachinePrinterHandle(), 1, nullptr, 0, &needed, &returned);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumFormsW(vq::MachinePrinterHandle(), 1, buffer.data(), needed, &needed, &returned));
  ASSERT_EQ(returned, 10u);
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  for (size_t i = 0; i < returned; ++i) {
    EXPECT_EQ(forms[i].Flags, FORM_BUILTIN) << Text(forms[i].pName);
    EXPECT_GT(forms[i].Size.cx, 0) << Text(forms[i].pName);
    // A form whose name has no known size would report 0 by 0 and fail here, so this also guards
    // the names in the default list.
    EXPECT_GT(forms[i].Size.cy, forms[i].Size.cx) << Text(forms[i].pName);
  }
}

TEST_F(FormsTest, TooSmallBufferIsLeftAloneAndRefusalsSetTheirErrors) {
  printer_.forms = {{"Letter", false}};
  DWORD needed = 0;
  DWORD returned = 9;
  std::vector<BYTE> buffer(256, 0xEE);
  EnumFormsW(vq::MachinePrinterHandle(), 1, nullptr, 0, &needed, &returned);
  ASSERT_LT(needed, buffer.size());
  // One byte short is enough to refuse. The call must not fill in part of the answer, so the 0xEE
  // pattern has to survive whole.
  EXPECT_FALSE(
      EnumFormsW(vq::MachinePrinterHandle(), 1, buffer.data(), needed - 1, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(buffer, std::vector<BYTE>(256, 0xEE));

  // The address of a local variable serves as a handle that is not null but belongs to no printer.
  int other = 0;
  EXPECT_FALSE(EnumFormsW(&other, 1, buffer.data(), 256, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(EnumFormsW(vq::MachinePrinterHandle(), 2, buffer.data(), 256, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_FALSE(EnumFormsW(vq::MachinePrinterHandle(), 1, buffer.data(), 256, nullptr, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(EnumFormsW(vq::MachinePrinterHandle(), 1, buffer.data(), 256, &needed, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FormsTest, NoFormsIsAnEmptyAnswerNotAFailure) {
  DWORD needed = 5;
  DWORD returned = 5;
  // Zero bytes are needed, so even a null buffer of size zero is large enough and the call
  // succeeds.
  EXPECT_TRUE(EnumFormsW(vq::MachinePrinterHandle(), 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
}

class CapabilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vq::Environment machine;
    machine.printer.name = "VQ Color Laser";
    machine.printer.papers = {{1, "Letter"}, {9, "A4"}, {0x10101, "Wide"}};
    // 70 units, the last ones a surrogate pair across the cut at 63.
    std::string longName(62, 'x');
    // These four UTF-8 bytes are one character but two UTF-16 units, so the name is 62 + 2 + 6 =
    // 70 units long.
    longName += "\xf0\x9f\x98\x80zzzzzz";
    machine.printer.mediaTypes = {{257, "Plain"}, {0x80000001u, longName}};
    vq::ResetEnvironment(std::move(machine));
  }
};

TEST_F(CapabilitiesTest, PaperNumbersAndNames) {
  EXPECT_EQ(DeviceCapabilitiesW(u"vq COLOR laser", u"LPT1:", DC_PAPERS, nullptr, nullptr), 3);
  // The call has a single output type, so the array is passed as a text pointer although 16-bit
  // numbers are written to it. The fourth element is a guard after the three papers.
  WORD papers[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  ASSERT_EQ(DeviceCapabilitiesW(u"VQ Color Laser", u"LPT1:", DC_PAPERS,
                                reinterpret_cast<LPWSTR>(papers), nullptr),
            3);
  EXPECT_EQ(papers[0], 1);
  EXPECT_EQ(papers[1], 9);
  EXPECT_EQ(papers[2], 0x0101);  // paper numbers are 16-bit
  EXPECT_EQ(papers[3], 0xEEEE);

  // The port may be null; it takes no part in finding the printer.
  EXPECT_EQ(DeviceCapabilitiesW(u"VQ Color Laser", nullptr, DC_PAPERNAMES, nullptr, nullptr), 3);
  // One slot more than the three papers need, filled with '#', so that a write past the last slot
  // would show at index 3 * 64 = 192.
  std::vector<WCHAR> names(4 * kCapabilityNameUnits, u'#');
  ASSERT_EQ(DeviceCapabilitiesW(u"VQ Color Laser", u"LPT1:", DC_PAPERNAMES, names.data(), nullptr),
            3);
  EXPECT_EQ(std::u16string(names.data()), u"Letter");
  EXPECT_EQ(std::u16string(names.data() + 64), u"A4");
  EXPECT_EQ(std::u16string(names.data() + 128), u"Wide");
  // Each name is NUL-padded to the end of its slot; nothing is written past the last slot.
  for (size_t i = 6; i < 64; ++i) EXPECT_EQ(names[i], u'\0') << i;
  EXPECT_EQ(names[192], u'#');
}

TEST_F(CapabilitiesTest, MediaNumbersAndNamesCutToTheirSlot) {
  EXPECT_EQ(DeviceCapabilitiesW(u"VQ Color Laser", u"LPT1:", DC_MEDIATYPES, nullptr, nullptr), 2);
  // Media numbers keep all 32 bits, unlike paper numbers: 0x80000001 must come back whole, so the
  // array holds DWORDs.
  DWORD media[2] = {};
  ASSERT_EQ(DeviceCapabilitiesW(u"VQ Color Laser", u"LPT1:", DC_MEDIATYPES,
                                reinterpret_cast<LPWSTR>(media), nullptr),
            2);
  EXPECT_EQ(media[0], 257u);
  EXPECT_EQ(media[1], 0x80000001u);

  std::vector<WCHAR> names(2 * kCapabilityNameUnits, u'#');
  ASSERT_EQ(
      DeviceCapabilitiesW(u"VQ Color Laser", u"LPT1:", DC_MEDIATYPENAMES, names.data(), nullptr),
      2);
  EXPECT_EQ(std::u16string(names.data()), u"Plain");
  // The 63 units that fit would end in half a character; the name stops before it.
  EXPECT_EQ(std::u16string(names.data() + 64), std::u16string(62, u'x'));
  // The last unit of the second slot, 64 + 63 = 127, shows that the shortened name is padded to
  // its end too.
  EXPECT_EQ(names[127], u'\0');
}

TEST_F(CapabilitiesTest, NameOfSixtyThreeUnitsIsKeptWhole) {
  // A slot of 64 units holds 63 and a terminator. The first name just fits; the second is one unit
  // too long and loses its last letter.
  vq::CurrentEnvironment().printer.papers = {{1, std::string(63, 'p')}, {2, std::string(64, 'q')}};
  std::vector<WCHAR> names(2 * kCapabilityNameUnits, u'#');
  ASSERT_EQ(DeviceCapabilitiesW(u"VQ Color Laser", u"LPT1:", DC_PAPERNAMES, names.data(), nullptr),
            2);
  EXPECT_EQ(std::u16string(names.data()), std::u16string(63, u'p'));
  EXPECT_EQ(std::u16string(names.data() + 64), std::u16string(63, u'q'));
}

TEST_F(CapabilitiesTest, OtherPrintersAndCapabilitiesAreRefused) {
  WCHAR out[256] = {};
  EXPECT_EQ(DeviceCapabilitiesW(u"VQ Mono Laser", u"LPT1:", DC_PAPERS, out, nullptr), -1);
  // Only case is ignored when names are compared, so one trailing space makes this a different
  // printer.
  EXPECT_EQ(DeviceCapabilitiesW(u"VQ Color Laser ", u"LPT1:", DC_PAPERS, out, nullptr), -1);
  EXPECT_EQ(DeviceCapabilitiesW(nullptr, u"LPT1:", DC_PAPERS, out, nullptr), -1);
  EXPECT_EQ(DeviceCapabilitiesW(u"VQ Color Laser", u"LPT1:", 1 /* DC_FIELDS */, out, nullptr), -1);
  EXPECT_EQ(
      DeviceCapabilitiesW(u"VQ Color Laser", u"LPT1:", 3 /* DC_PAPERSIZE */, nullptr, nullptr), -1);
}

TEST_F(CapabilitiesTest, NoEntriesGiveACountOfZero) {
  vq::CurrentEnvironment().printer.mediaTypes.clear();
  // Zero means that the printer is known and has no entries; a refusal is -1. Callers have to keep
  // the two apart.
  EXPECT_EQ(DeviceCapabilitiesW(u"VQ Color Laser", u"LPT1:", DC_MEDIATYPES, nullptr, nullptr), 0);
  WCHAR out[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(DeviceCapabilitiesW(u"VQ Color Laser", u"LPT1:", DC_MEDIATYPENAMES, out, nullptr), 0);
  EXPECT_EQ(out[0], u'#');
}

}  // namespace
