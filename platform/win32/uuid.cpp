// The listed UUIDs make a job's output reproducible; once they are used up the machine makes
// random ones, as a real machine would.
#include "win32/uuid.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "environment.h"

namespace {

constexpr size_t kTextUnits = 36;
constexpr size_t kGroupEnds[] = {8, 13, 18, 23};  // positions of the hyphens

int HexValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

// The 36-character form, hyphens in their places and hexadecimal digits everywhere else.
template <typename Unit>
std::optional<UUID> Parse(std::basic_string_view<Unit> text) {
  if (text.size() != kTextUnits) return std::nullopt;
  BYTE bytes[16] = {};
  size_t nibble = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool hyphen =
        i == kGroupEnds[0] || i == kGroupEnds[1] || i == kGroupEnds[2] || i == kGroupEnds[3];
    if (hyphen) {
      if (text[i] != Unit('-')) return std::nullopt;
      continue;
    }
    const int value = HexValue(static_cast<char16_t>(text[i]));
    if (value < 0) return std::nullopt;
    bytes[nibble / 2] = static_cast<BYTE>(bytes[nibble / 2] << 4 | value);
    ++nibble;
  }
  UUID uuid{};
  uuid.Data1 =
      (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
  uuid.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  uuid.Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
  for (size_t i = 0; i < 8; ++i) uuid.Data4[i] = bytes[8 + i];
  return uuid;
}

// The job files write UUIDs with or without braces.
std::optional<UUID> ParseListed(std::string_view text) {
  if (text.size() == kTextUnits + 2 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, kTextUnits);
  }
  return Parse(text);
}

std::mutex& CreateLock() {
  static std::mutex lock;
  return lock;
}

UUID RandomUuid() {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  UUID uuid{};
  const std::uint64_t high = generator();
  const std::uint64_t low = generator();
  uuid.Data1 = static_cast<DWORD>(high >> 32);
  uuid.Data2 = static_cast<WORD>(high >> 16);
  // Version 4 in the top nibble of the third group, the variant 10 in the top bits of the
  // fourth.
  uuid.Data3 = static_cast<WORD>((high & 0x0FFF) | 0x4000);
  for (size_t i = 0; i < 8; ++i) uuid.Data4[i] = static_cast<BYTE>(low >> (8 * i));
  uuid.Data4[0] = static_cast<BYTE>((uuid.Data4[0] & 0x3F) | 0x80);
  return uuid;
}

}  // namespace

RPC_STATUS UuidCreate(UUID* uuid) {
  if (uuid == nullptr) return RPC_S_INVALID_ARG;
  try {
    std::lock_guard guard(CreateLock());
    vq::SystemSettings& system = vq::CurrentEnvironment().system;
    while (system.uuidsUsed < system.uuids.size()) {
      const std::optional<UUID> listed = ParseListed(system.uuids[system.uuidsUsed++]);
      if (listed) {
        *uuid = *listed;
        return RPC_S_OK;
      }
    }
    *uuid = RandomUuid();
    return RPC_S_OK;
  } catch (const std::exception&) {  // no random source: report it rather than a fixed UUID
    return RPC_S_UUID_LOCAL_ONLY;
  }
}

RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text) {
  if (uuid == nullptr || text == nullptr) return RPC_S_INVALID_ARG;
  char digits[kTextUnits + 1];
  std::snprintf(digits, sizeof digits, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(uuid->Data1), unsigned{uuid->Data2}, unsigned{uuid->Data3},
                unsigned{uuid->Data4[0]}, unsigned{uuid->Data4[1]}, unsigned{uuid->Data4[2]},
                unsigned{uuid->Data4[3]}, unsigned{uuid->Data4[4]}, unsigned{uuid->Data4[5]},
                unsigned{uuid->Data4[6]}, unsigned{uuid->Data4[7]});
  auto* result = new (std::nothrow) WCHAR[kTextUnits + 1];
  if (result == nullptr) {
    *text = nullptr;
    return RPC_S_OUT_OF_MEMORY;
  }
  for (size_t i = 0; i <= kTextUnits; ++i) result[i] = static_cast<WCHAR>(digits[i]);
  *text = result;
  return RPC_S_OK;
}

RPC_STATUS UuidFromStringW(RPC_WSTR text, UUID* uuid) {
  if (uuid == nullptr) return RPC_S_INVALID_ARG;
  if (text == nullptr) {
    *uuid = UUID{};
    return RPC_S_OK;
  }
  // Bounded: a text longer than a UUID is refused without reading past its 37th unit.
  size_t length = 0;
  while (length <= kTextUnits && text[length] != u'\0') ++length;
  const std::optional<UUID> parsed = Parse(std::u16string_view(text, length));
  if (!parsed) return RPC_S_INVALID_STRING_UUID;
  *uuid = *parsed;
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* text) {
  if (text == nullptr) return RPC_S_INVALID_ARG;
  delete[] * text;
  *text = nullptr;
  return RPC_S_OK;
}
