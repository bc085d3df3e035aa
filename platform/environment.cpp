// The simulated machine and the defaults of a new one.
#include "environment.h"

#include <chrono>
#include <utility>

namespace vq {

namespace {

// Names are folded to upper case, as the platform folds them, so that a name with a character
// between the two cases ('_', '^', ...) sorts where the platform would enumerate it.
char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A REG_SZ value as the registry stores it: UTF-16LE with its NUL.
StoredValue WideStringValue(std::u16string_view text) {
  StoredValue value;
  value.type = REG_SZ;
  value.data.reserve((text.size() + 1) * 2);
  for (char16_t unit : text) {
    value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  value.data.push_back(0);
  value.data.push_back(0);
  return value;
}

SYSTEMTIME CurrentUtcTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{floor<milliseconds>(now - day)};
  SYSTEMTIME result{};
  result.wYear = static_cast<WORD>(static_cast<int>(date.year()));
  result.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
  result.wDayOfWeek = static_cast<WORD>(weekday{day}.c_encoding());  // 0 is Sunday
  result.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
  result.wHour = static_cast<WORD>(time.hours().count());
  result.wMinute = static_cast<WORD>(time.minutes().count());
  result.wSecond = static_cast<WORD>(time.seconds().count());
  result.wMilliseconds = static_cast<WORD>(time.subseconds().count());
  return result;
}

}  // namespace

// The header declares these two without VQ_EXPORT; they are exported here, since every user
// of the machine's maps and ResetEnvironment's default argument calls them from outside.
VQ_EXPORT bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

VQ_EXPORT Environment Environment::Default() {
  Environment machine;

  for (const char* form : {"Letter", "Legal", "Executive", "A4", "A5", "A3", "B5 (JIS)", "Tabloid",
                           "Envelope #10", "Envelope DL"}) {
    machine.printer.forms.push_back(FormEntry{form, false});
  }
  machine.printer.papers = {{1, "Letter"}, {5, "Legal"}, {9, "A4"}, {11, "A5"}, {7, "Executive"}};
  machine.printer.mediaTypes = {{257, "Plain"}, {258, "Letterhead"}, {259, "Recycled"}};

  machine.driver.dependentFiles = {"QRNREN.DLL", "QRNSTR.DLL", "QRNEVT.DLL", "QRNHLXY.HLP"};
  machine.driver.versions = {{"QRNREN.DLL", "17.0.11.2"}, {"UNIDRV.DLL", "10.0.19041.1"}};
  machine.driver.strings[1033][174] = "Unknown user";

  machine.registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"]
                  ["ProductName"] = WideStringValue(u"Windows 10 Pro");
  machine.registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"]
                  ["DefaultDomainName"] = WideStringValue(u"WORKGROUP");

  machine.job.submitted = CurrentUtcTime();
  return machine;
}

VQ_EXPORT Environment& CurrentEnvironment() {
  // Never destroyed, so that platform calls made while other statics are torn down still find
  // a machine.
  static Environment* machine = new Environment(Environment::Default());
  return *machine;
}

VQ_EXPORT void ResetEnvironment(Environment environment) {
  CurrentEnvironment() = std::move(environment);
}

}  // namespace vq
