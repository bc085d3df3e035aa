/*
 * Answers locale queries from the current environment's system settings. GetLocaleInfoW checks its
 * arguments, strips the modifier flags, has LocaleText build the text, and then either reports the
 * size needed or copies the text out.
 */
#include "win32/locale.h"

#include <cstdio>
#include <optional>
#include <string>

#include "environment.h"
#include "win32/text.h"

namespace {

constexpr LCTYPE kTypeFlags = LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;

bool IsMachineLocale(LCID locale) {
  return locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT ||
         locale == GetUserDefaultLCID();
}

std::optional<std::u16string> LocaleText(const vq::SystemSettings& system, LCTYPE type) {
  switch (type) {
    case LOCALE_ILANGUAGE: {
      char digits[8];
      // Padded to four digits, so a language id of 0x409 reads "0409"; eight bytes leave room for
      // the NUL.
      std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(system.langId));
      return vq::Utf8ToUtf16(digits);
    }
    case LOCALE_ICOUNTRY:
      return vq::Utf8ToUtf16(std::to_string(system.country));
    case LOCALE_SSHORTDATE:
      return vq::Utf8ToUtf16(system.shortDate);
    default:
      return std::nullopt;
  }
}

}  // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int units) {
  if (units < 0 || (units > 0 && data == nullptr) || !IsMachineLocale(locale)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::optional<std::u16string> text =
      LocaleText(vq::CurrentEnvironment().system, type & ~kTypeFlags);
  if (!text) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // The count includes the NUL: "M/d/yyyy" has 8 units and needs 9, so a buffer of 8 is refused
  // before anything is written to it.
  const auto needed = static_cast<int>(text->size() + 1);
  if (units == 0) return needed;
  if (units < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text->copy(data, text->size());
  data[text->size()] = u'\0';
  return needed;
}

LCID GetUserDefaultLCID() { return vq::CurrentEnvironment().system.langId; }

LCID GetSystemDefaultLCID() { return vq::CurrentEnvironment().system.langId; }
