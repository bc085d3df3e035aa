// Accessors of the private devmode and the coverage of its copy groups.
#include "settings/RenderDevmode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace vq {
namespace {

using Record = std::vector<std::uint8_t>;

std::string Bytes(const Record& record, size_t offset, size_t count) {
  return std::string(record.begin() + static_cast<std::ptrdiff_t>(offset),
                     record.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

TEST(RenderDevmodeTest, NumbersAreLittleEndianAtTheirOffsets) {
  Record record(kRenderDevmodeSize, 0);
  SetDevmodeInt32<devmode::kUi5980>(record.data(), -2);
  SetDevmodeUInt32<devmode::kRenderFlags>(record.data(), 0x00081000u);
  SetDevmodeInt16<devmode::kSavedDuplex>(record.data(), -3);
  SetDevmodeFloat<devmode::kUi1816>(record.data(), 1.0f);
  EXPECT_EQ(Bytes(record, devmode::kUi5980, 4), "\xfe\xff\xff\xff");
  EXPECT_EQ(Bytes(record, devmode::kRenderFlags, 4), std::string("\x00\x10\x08\x00", 4));
  EXPECT_EQ(Bytes(record, devmode::kSavedDuplex, 4), std::string("\xfd\xff\x00\x00", 4));
  EXPECT_EQ(Bytes(record, devmode::kUi1816, 4), std::string("\x00\x00\x80\x3f", 4));

  EXPECT_EQ(DevmodeInt32<devmode::kUi5980>(record.data()), -2);
  EXPECT_EQ(DevmodeUInt32<devmode::kUi5980>(record.data()), 0xFFFFFFFEu);
  // 16-bit values widen with their sign.
  EXPECT_EQ(DevmodeInt16<devmode::kSavedDuplex>(record.data()), -3);
  EXPECT_EQ(DevmodeFloat<devmode::kUi1816>(record.data()), 1.0f);
  record[devmode::kManualDuplexDialogValues + 4 * 23] = 9;
  EXPECT_EQ((DevmodeInt32At<devmode::kManualDuplexDialogValues,
                            devmode::kManualDuplexDialogValuesCount, 23>(record.data())),
            9);
}

TEST(RenderDevmodeTest, TextIsCutTerminatedAndClearedBehindItsNul) {
  Record record(kRenderDevmodeSize, 'x');
  EXPECT_TRUE((SetDevmodeText16<devmode::kUi3628, devmode::kUi3628Units>(record.data(), u"AB")));
  EXPECT_EQ(Bytes(record, devmode::kUi3628, 100), std::string("A\0B\0", 4) + std::string(96, '\0'));
  EXPECT_EQ(record[devmode::kUi3628 + 100], 'x');

  const std::u16string longName(20, u'n');
  EXPECT_FALSE((SetDevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits,
                                 devmode::kJobStorageNameCopyUnits>(record.data(), longName)));
  EXPECT_EQ(
      (DevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits>(record.data())),
      std::u16string(16, u'n'));

  EXPECT_FALSE((SetDevmodeText8<devmode::kApplicationName, devmode::kApplicationNameBytes>(
      record.data(), "APPLICATION.EXE")));
  EXPECT_EQ(Bytes(record, devmode::kApplicationName, 16), std::string("APPLICATION.EX\0x", 16));
}

// A field that holds no NUL is read to its end and no further; the last field of the record
// shows it, in a buffer of exactly the record's size.
TEST(RenderDevmodeTest, UnterminatedTextIsReadWithinItsField) {
  Record record(kRenderDevmodeSize, 0);
  for (size_t i = devmode::kUi5460; i < devmode::kUi5460 + 512; i += 2) record[i] = 'q';
  for (size_t i = size_t{5972}; i < kRenderDevmodeSize; ++i) record[i] = 'r';
  EXPECT_EQ((DevmodeText16<devmode::kUi5460, devmode::kTextUnits>(record.data())),
            std::u16string(256, u'q'));

  struct Case {
    size_t destUnits;
    HRESULT result;
    size_t kept;
  };
  const Case cases[] = {{300, S_OK, 256},
                        {257, S_OK, 256},
                        {256, STRSAFE_E_INSUFFICIENT_BUFFER, 255},
                        {1, STRSAFE_E_INSUFFICIENT_BUFFER, 0}};
  for (const Case& c : cases) {
    std::u16string dest(c.destUnits, u'?');
    EXPECT_EQ((GetDevmodeText16<devmode::kUi5460, devmode::kTextUnits>(record.data(), dest.data(),
                                                                       dest.size())),
              c.result)
        << c.destUnits;
    EXPECT_EQ(std::u16string(dest.c_str()), std::u16string(c.kept, u'q'));
  }
  WCHAR none[1];
  EXPECT_EQ((GetDevmodeText16<devmode::kUi5460, devmode::kTextUnits>(record.data(), none, 0)),
            E_INVALIDARG);

  std::memset(record.data() + devmode::kApplicationName, 'a', devmode::kApplicationNameBytes);
  char name[32];
  EXPECT_EQ((GetDevmodeText8<devmode::kApplicationName, devmode::kApplicationNameBytes>(
                record.data(), name, sizeof name)),
            S_OK);
  EXPECT_EQ(std::string(name), std::string(15, 'a'));
}

// Every byte of the record past its header belongs to exactly one slot of the copy groups,
// apart from the bytes the layout leaves uninterpreted and the one behind the application name.
// (Group E is a range: the unused values behind the two runs of retention options travel
// with it.)
TEST(RenderDevmodeTest, CopyGroupsCoverTheRecord) {
  std::vector<int> owners(kRenderDevmodeSize, 0);
  auto claim = [&owners](std::span<const DevmodeSlot> slots) {
    for (const DevmodeSlot& slot : slots) {
      for (size_t i = 0; i < SlotBytes(slot); ++i) ++owners[slot.offset + i];
    }
  };
  claim(kDevmodeHeaderSlots);
  claim(std::span(&kDevmodeDefaultOnlySlot, 1));
  for (const DevmodeGroup& group : kDevmodeCopyOrder) {
    // Group F copies the saved duplex value once more.
    if (group.name == 'F') {
      claim(group.slots.subspan(1));
      EXPECT_EQ(group.slots[0].offset, devmode::kSavedDuplex);
    } else {
      claim(group.slots);
    }
  }
  struct Range {
    size_t first;
    size_t end;
  };
  const Range unowned[] = {{0, 12},      {62, 64},     {1784, 1788}, {4500, 5012},
                           {5295, 5296}, {5444, 5452}, {5972, 5980}};
  std::vector<int> expected(kRenderDevmodeSize, 1);
  for (const Range& range : unowned) {
    for (size_t i = range.first; i < range.end; ++i) expected[i] = 0;
  }
  for (size_t i = 0; i < kRenderDevmodeSize; ++i) {
    ASSERT_EQ(owners[i], expected[i]) << "byte " << i;
  }
}

}  // namespace
}  // namespace vq
