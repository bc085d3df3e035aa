// Comparisons of keywords, file names and registry names without regard to letter case: only
// the ASCII letters fold, as the printer description's keywords and the platform's names do.
#pragma once

#include <string_view>

#include "win32/types.h"

namespace vq {

constexpr WCHAR AsciiUpper(WCHAR unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<WCHAR>(unit - u'a' + u'A') : unit;
}

constexpr bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

constexpr bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EqualsIgnoringCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

static_assert(EqualsIgnoringCase(u"Tolvek", u"tOLVEK") && !EqualsIgnoringCase(u"a", u"ab"));
static_assert(ContainsIgnoringCase(u"unidrv.dll", u"UNIDRV") &&
              !ContainsIgnoringCase(u"ab", u"abc"));

}  // namespace vq
