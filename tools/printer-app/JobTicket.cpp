/*
 * Translates a job's resolved attributes into the job fields and single option string a CUPS
 * filter takes. FilterArgumentsFor looks IPP values up in the PPD choice tables and appends the
 * matches through OptionText, whose trailing space lets entries be joined directly. Vendor options
 * come last: the retention mode goes through a table, the free texts as custom values.
 */
#include "printer-app/JobTicket.h"

#include <algorithm>

#include "ppd/PpdChoices.h"

namespace vq::printerapp {
namespace {

using ppd::FindIppChoice;

// The result points into the ticket, so it holds only while the ticket's vendor list is unchanged.
// The first of several equal names wins.
const std::string* VendorValue(const JobTicket& ticket, std::string_view name) {
  for (const auto& [key, value] : ticket.vendor) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace

std::string OptionText(std::string_view name, std::string_view value) {
  std::string text(name);
  text += "=\"";
  for (const char c : value) {
    // Without the backslash a quote in the value would end it early and let the rest be parsed as
    // further options. The value a"b under name N gives N="a\"b" and a space.
    if (c == '"' || c == '\\' || c == '\'') text += '\\';
    text += c;
  }
  text += "\" ";
  return text;
}

cups::FilterArguments FilterArgumentsFor(const JobTicket& ticket) {
  cups::FilterArguments arguments;
  arguments.jobId = ticket.jobId;
  arguments.user = cups::ValidUtf8(ticket.user.empty() ? "anonymous" : ticket.user);
  arguments.title = cups::ValidUtf8(ticket.title);
  // A count of 0 becomes 1, and 12000 becomes 9999.
  arguments.copies = std::clamp(ticket.copies, 1, 9999);

  std::string& options = arguments.options;
  const auto choose = [&](std::string_view keyword, std::span<const ppd::PpdChoice> table,
                          const std::string& ipp) {
    if (ipp.empty()) return;
    if (const auto c = FindIppChoice(table, ipp)) options += OptionText(keyword, c->ppdName);
  };
  choose("PageSize", ppd::kPageSizes, ticket.media);
  choose("InputSlot", ppd::kInputSlots, ticket.source);
  choose("MediaType", ppd::kMediaTypes, ticket.type);
  choose("Duplex", ppd::kDuplexModes, ticket.sides);
  for (const ppd::PpdChoice& c : ppd::kResolutions) {
    if (c.value == ticket.resolution) options += OptionText("Resolution", c.ppdName);
  }
  // Unlike the choices above, this passes the IPP name on, under the IPP attribute's own name; the
  // table only checks that the mode is offered.
  if (const auto c = FindIppChoice(ppd::kColorModels, ticket.colorMode)) {
    options += OptionText("print-color-mode", c->ipp);
  }
  // IPP numbers the four page orientations 3 to 6, so the ticket's 0 for none adds no option.
  if (ticket.orientation >= 3 && ticket.orientation <= 6) {
    options += OptionText("orientation-requested", std::to_string(ticket.orientation));
  }
  if (ticket.created > 0) {
    options += OptionText("time-at-creation", std::to_string(ticket.created));
  }

  // The installable options as the PPD has them by default.
  options += OptionText(ppd::kHardDiskKeyword, ppd::kHardDiskDefault);
  if (const std::string* mode = VendorValue(ticket, ppd::kRetentionAttribute)) {
    choose(ppd::kRetentionKeyword, ppd::kRetentionModes, *mode);
  }
  // Free text goes as a custom value, which the filter takes literally whatever it holds.
  const std::pair<std::string_view, std::string_view> texts[] = {
      {ppd::kHoldKeyAttribute, ppd::kHoldKeyKeyword},
      {ppd::kStorageUserAttribute, ppd::kStorageUserKeyword},
      {ppd::kStorageNameAttribute, ppd::kStorageNameKeyword},
  };
  for (const auto& [attribute, keyword] : texts) {
    const std::string* value = VendorValue(ticket, attribute);
    // The prefix is added before quoting, so a value of Anna is written as "Custom.Anna" and
    // special characters in it are still escaped.
    if (value != nullptr && !value->empty()) options += OptionText(keyword, "Custom." + *value);
  }
  return arguments;
}

}  // namespace vq::printerapp
