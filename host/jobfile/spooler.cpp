// The spooler's records: the "printer" and "job" sections.

#include "jobfile/reader.h"

#include <chrono>

namespace vq::host::jobfile {

// Applies the keys that are present on top of what `printer` already holds; a setting the job file
// leaves out keeps its earlier value.
void Reader::ReadPrinter(const Json& section, const std::string& path,
                         PrinterSettings& printer) const {
  CheckKeys(section, path,
            {"name", "server", "port", "printProcessor", "attributes", "datatypes", "data",
             "dataEx", "forms", "papers", "mediaTypes"});
  for (const auto& [key, value] : section.items()) {
    const std::string p = Member(path, key);
    if (key == "name") printer.name = String(value, p);
    if (key == "server") {
      // Null differs from leaving the key out: null removes the server, while a missing key keeps
      // the one already set.
      if (value.is_null()) {
        printer.server.reset();
      } else {
        printer.server = String(value, p);
      }
    }
    if (key == "port") printer.port = String(value, p);
    if (key == "printProcessor") printer.printProcessor = String(value, p);
    if (key == "attributes") printer.attributes = Dword(value, p);
    if (key == "datatypes") printer.datatypes = Strings(value, p);
    // Values merge into the existing map by name, unlike the lists below, which replace theirs.
    // The false selects the kinds of PrinterValue.
    if (key == "data") ReadValueMap(value, p, printer.data, false);
    if (key == "dataEx") {
      ExpectObject(value, p);
      // One level deeper than "data": each key has its own value map, created on first use and
      // merged into when it exists.
      for (const auto& [dataKey, values] : value.items()) {
        ReadValueMap(values, Member(p, dataKey), printer.dataEx[dataKey], false);
      }
    }
    if (key == "forms") {
      ExpectArray(value, p);
      // The job's list replaces the forms held so far, so an empty array leaves the printer with
      // none.
      printer.forms.clear();
      for (size_t i = 0; i < value.size(); ++i) {
        const std::string fp = Index(p, i);
        CheckKeys(value[i], fp, {"name", "user"});
        FormEntry form;
        form.name = String(Required(value[i], fp, "name"), Member(fp, "name"));
        // "user" may be left out, and the form then keeps the default of FormEntry.
        if (const Json* user = Find(value[i], "user")) form.user = Bool(*user, Member(fp, "user"));
        printer.forms.push_back(std::move(form));
      }
    }
    if (key == "papers") printer.papers = NamedIds(value, p);
    if (key == "mediaTypes") printer.mediaTypes = NamedIds(value, p);
  }
}

// Both keys are required in each entry. List order and repeated ids are kept as written. The
// result is built apart and returned whole, so an error leaves the caller's list as it was.
std::vector<NamedId> Reader::NamedIds(const Json& value, const std::string& path) const {
  ExpectArray(value, path);
  std::vector<NamedId> result;
  for (size_t i = 0; i < value.size(); ++i) {
    const std::string p = Index(path, i);
    CheckKeys(value[i], p, {"id", "name"});
    NamedId entry;
    entry.id = Dword(Required(value[i], p, "id"), Member(p, "id"));
    entry.name = String(Required(value[i], p, "name"), Member(p, "name"));
    result.push_back(std::move(entry));
  }
  return result;
}

// Like ReadPrinter, changes only the fields whose keys are present.
void Reader::ReadJobRecord(const Json& section, const std::string& path, JobRecord& job) const {
  CheckKeys(section, path, {"id", "document", "user", "machine", "submitted", "datatype"});
  for (const auto& [key, value] : section.items()) {
    const std::string p = Member(path, key);
    if (key == "id") job.id = Dword(value, p);
    if (key == "document") job.document = String(value, p);
    if (key == "user") job.user = String(value, p);
    if (key == "machine") job.machine = String(value, p);
    if (key == "submitted") job.submitted = UtcTime(value, p);
    if (key == "datatype") job.datatype = String(value, p);
  }
}

// "YYYY-MM-DDTHH:MM:SSZ", with fractional seconds allowed.
SYSTEMTIME Reader::UtcTime(const Json& value, const std::string& path) const {
  const std::string text = String(value, path);
  // Fail throws, so calling this ends the parse; the checks below rely on it and go on without a
  // return.
  const auto bad = [&]() {
    Fail(path, "must be a UTC time as \"YYYY-MM-DDTHH:MM:SSZ\", not \"" + text + "\"");
  };
  // Reads `digits` (at most 4) decimal digits at `at`.
  const auto number = [&](size_t at, size_t digits) {
    int n = 0;
    for (size_t i = at; i < at + digits; ++i) {
      // The bound is tested before the character is read. With at most four digits `n` stays
      // within 9999 and cannot overflow.
      if (i >= text.size() || text[i] < '0' || text[i] > '9') bad();
      n = n * 10 + (text[i] - '0');
    }
    return n;
  };
  // Twenty characters is the length without a fraction. Testing the length first keeps the fixed
  // positions after it inside the text.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text.back() != 'Z') {
    bad();
  }
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  int milliseconds = 0;
  if (text.size() > 20) {
    // At 21 characters there is only the point and the Z, a fraction without digits.
    if (text[19] != '.' || text.size() == 21) bad();
    // Twenty characters stand before the fraction and the Z after it: "2024-05-06T07:08:09.25Z"
    // has 23, which leaves 2 digits.
    const size_t digits = text.size() - 21;
    // Every digit of the fraction is checked, although only the first three count.
    for (size_t i = 20; i < 20 + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') bad();
    }
    // Further digits are cut off, not rounded: .9999 gives 999.
    milliseconds = number(20, std::min<size_t>(digits, 3));
    // Scales a short fraction to thousandths: .25 is read as 25 and becomes 250, .5 becomes 500.
    for (size_t i = digits; i < 3; ++i) milliseconds *= 10;
  } else if (text[19] != 'Z') {
    bad();
  }
  // Building the date checks nothing, so impossible values can be held here until ok() is asked
  // below.
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // A well-formed text that names no moment says which part is impossible.
  const auto impossible = [&](const std::string& why) {
    Fail(path, "must be a UTC time; \"" + text + "\" " + why);
  };
  if (year < 1601) impossible("lies before 1601, the first year a time can hold");
  // Tested before date.ok(), which would also fail for month 13 but would then blame the day.
  if (month < 1 || month > 12) impossible("is no date: there is no month " + std::to_string(month));
  // Only the day can be wrong by now, leap years included: 2024-02-29 passes and 2023-02-29 has no
  // day 29.
  if (!date.ok()) {
    impossible("is no date: " + std::to_string(year) + "-" + text.substr(5, 2) + " has no day " +
               std::to_string(day));
  }
  // A leap second written as :60 is refused too.
  if (hour > 23 || minute > 59 || second > 59) {
    impossible("is no time of day (00:00:00 to 23:59:59)");
  }
  // The conversion to days needs a valid date, so it has to follow the ok() check. c_encoding
  // counts from Sunday as 0, as wDayOfWeek does: 2024-05-06, a Monday, gives 1.
  const std::chrono::weekday weekday{std::chrono::sys_days(date)};
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDayOfWeek = static_cast<WORD>(weekday.c_encoding());
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  time.wMilliseconds = static_cast<WORD>(milliseconds);
  return time;
}

}  // namespace vq::host::jobfile
