// UUIDs: the machine's list first, then random version-4 ones, and their text form.
#include "win32/uuid.h"

#include <gtest/gtest.h>

#include <string>

#include "environment.h"
#include "win32/text.h"

namespace {

// The string belongs to the caller and has to be released with RpcStringFreeW, so the text is
// copied out first. Freeing also sets the pointer to null.
std::string Text(const UUID& uuid) {
  RPC_WSTR text = nullptr;
  EXPECT_EQ(UuidToStringW(&uuid, &text), RPC_S_OK);
  const std::string result = vq::Utf16ToUtf8(text);
  EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);
  EXPECT_EQ(text, nullptr);
  return result;
}

TEST(UuidTest, ListedUuidsComeFirstThenRandomOnes) {
  vq::Environment machine;
  // A list entry may be in capitals or in braces; the text form comes back in lower case without
  // braces.
  machine.system.uuids = {"6B29FC40-CA47-1067-B31D-00DD010662DA", "not a uuid",
                          "{00112233-4455-6677-8899-aabbccddeeff}"};
  vq::ResetEnvironment(machine);
  UUID uuid{};
  ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
  EXPECT_EQ(uuid.Data1, 0x6B29FC40u);
  EXPECT_EQ(uuid.Data2, 0xCA47);
  EXPECT_EQ(uuid.Data4[7], 0xDA);
  EXPECT_EQ(Text(uuid), "6b29fc40-ca47-1067-b31d-00dd010662da");
  EXPECT_EQ(vq::CurrentEnvironment().system.uuidsUsed, 1u);
  ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);  // the bad entry is passed over
  EXPECT_EQ(Text(uuid), "00112233-4455-6677-8899-aabbccddeeff");
  // The counter tracks entries consumed, not UUIDs handed out: the second call used up the bad
  // entry and the one after it, moving it from 1 to 3.
  EXPECT_EQ(vq::CurrentEnvironment().system.uuidsUsed, 3u);

  UUID first{}, second{};
  ASSERT_EQ(UuidCreate(&first), RPC_S_OK);
  ASSERT_EQ(UuidCreate(&second), RPC_S_OK);
  EXPECT_NE(Text(first), Text(second));
  for (const UUID& random : {first, second}) {
    const std::string text = Text(random);
    // In the 8-4-4-4-12 layout index 14 is the first digit of the third group and index 19 that of
    // the fourth. The variant's top two bits are 1 and 0, which leaves 8, 9, a or b.
    EXPECT_EQ(text[14], '4') << text;                                          // version 4
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;  // variant
  }
  // Random UUIDs leave the counter alone once the list is used up.
  EXPECT_EQ(vq::CurrentEnvironment().system.uuidsUsed, 3u);
  EXPECT_EQ(UuidCreate(nullptr), RPC_S_INVALID_ARG);
}

TEST(UuidTest, TextRoundTripsAndBadTextIsRefused) {
  UUID uuid{};
  // An array and not a literal pointer, since the function takes its text through a non-const
  // pointer.
  WCHAR good[] = u"6B29FC40-ca47-1067-B31D-00DD010662DA";
  ASSERT_EQ(UuidFromStringW(good, &uuid), RPC_S_OK);
  EXPECT_EQ(Text(uuid), "6b29fc40-ca47-1067-b31d-00dd010662da");
  // Null text is valid and gives the all-zero UUID, replacing the value parsed before.
  ASSERT_EQ(UuidFromStringW(nullptr, &uuid), RPC_S_OK);
  EXPECT_EQ(Text(uuid), "00000000-0000-0000-0000-000000000000");

  // One digit short, one too many, a wrong separator, a digit that is not hexadecimal, braces and
  // empty text. Braces are refused here although the machine's list accepts them.
  for (const char* bad :
       {"6b29fc40-ca47-1067-b31d-00dd010662d", "6b29fc40-ca47-1067-b31d-00dd010662daa",
        "6b29fc40+ca47-1067-b31d-00dd010662da", "6b29fc40-ca47-1067-b31d-00dd010662dg",
        "{6b29fc40-ca47-1067-b31d-00dd010662da}", ""}) {
    std::u16string text = vq::Utf8ToUtf16(bad);
    EXPECT_EQ(UuidFromStringW(text.data(), &uuid), RPC_S_INVALID_STRING_UUID) << bad;
  }
  RPC_WSTR text = nullptr;
  EXPECT_EQ(UuidToStringW(nullptr, &text), RPC_S_INVALID_ARG);
  EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);  // freeing nothing is harmless
}

}  // namespace
