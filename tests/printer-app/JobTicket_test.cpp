// IPP job attributes as the job path reads them: the same settings as the options of the same
// job through a CUPS queue of the driver.
#include <gtest/gtest.h>

#include "cups/FilterJob.h"
#include "printer-app/JobTicket.h"

namespace vq::printerapp {
namespace {

// Runs a ticket through the same two steps for every test here: FilterArgumentsFor turns it into
// filter arguments, and cups::JobDocument turns those into the JSON the tests inspect. The empty
// string and the time are fixed, so the result depends only on the ticket. A FilterError thrown on
// the way is not caught here and reaches the caller.
nlohmann::ordered_json Document(const JobTicket& ticket) {
  return cups::JobDocument(FilterArgumentsFor(ticket), "", 1767225600);
}

TEST(JobTicketTest, IppChoicesBecomeTheDescriptionsFeaturesAndDevmodeFields) {
  JobTicket ticket;
  ticket.jobId = 7;
  ticket.user = "pat";
  ticket.title = "Quarterly report";
  ticket.copies = 3;
  ticket.media = "iso_a4_210x297mm";
  ticket.source = "tray-2";
  ticket.type = "cardstock";
  ticket.sides = "two-sided-short-edge";
  ticket.colorMode = "monochrome";
  ticket.resolution = 1200;
  // In IPP's orientation-requested, 4 is landscape, expected below as LANDSCAPE_CC90.
  ticket.orientation = 4;
  ticket.created = 1767225600;
  const auto document = Document(ticket);
  const auto& features = document["description"]["features"];
  EXPECT_EQ(features["PaperSize"], "A4");
  EXPECT_EQ(features["InputSlot"], "TRAY2");
  EXPECT_EQ(features["MediaType"], "CARDSTOCK");
  EXPECT_EQ(features["Duplex"], "HORIZONTAL");
  EXPECT_EQ(features["Resolution"], "1200DPI");
  EXPECT_EQ(features["Orientation"], "LANDSCAPE_CC90");
  EXPECT_EQ(document["devmode"]["public"]["dmCopies"], 3);
  EXPECT_EQ(document["devmode"]["public"]["dmColor"], 1);
  EXPECT_EQ(document["job"]["id"], 7);
  EXPECT_EQ(document["job"]["document"], "Quarterly report");
  EXPECT_EQ(document["job"]["user"], "pat");
  // 1767225600 seconds after the epoch is midnight UTC on 1 January 2026. The ticket's created
  // field and the time Document passes hold the same number, so this check does not tell which of
  // them was used.
  EXPECT_EQ(document["job"]["submitted"], "2026-01-01T00:00:00Z");
}

TEST(JobTicketTest, ValuesThePrinterDoesNotOfferLeaveTheDefaults) {
  JobTicket ticket;
  ticket.media = "na_ledger_11x17in";
  ticket.source = "roll-1";
  ticket.sides = "sideways";
  ticket.resolution = 360;
  ticket.copies = 100000;
  ticket.orientation = 7;  // none
  ticket.vendor = {{"vq-job-retention", "shred-after-reading"}};
  const auto document = Document(ticket);
  const auto& features = document["description"]["features"];
  // Absence is tested with contains, because operator[] on a const JSON object requires the key to
  // exist.
  EXPECT_FALSE(features.contains("PaperSize"));
  EXPECT_FALSE(features.contains("InputSlot"));
  EXPECT_FALSE(features.contains("Duplex"));
  EXPECT_FALSE(features.contains("Resolution"));
  EXPECT_FALSE(features.contains("Orientation"));
  // Unlike the unknown keywords, an excessive copy count is not dropped: 100000 is cut to 9999.
  EXPECT_EQ(document["devmode"]["public"]["dmCopies"], 9999);
  EXPECT_EQ(document["devmode"]["private"]["retentionMode"], 0);
  EXPECT_EQ(document["devmode"]["public"]["dmColor"], 2);  // colour, the printer's default
}

TEST(JobTicketTest, RetentionHoldKeyAndStorageNamesReachTheDevmode) {
  JobTicket ticket;
  ticket.user = "pat";
  ticket.vendor = {{"vq-job-retention", "private-job"},
                   {"vq-hold-key", "0815"},
                   {"vq-job-storage-user", "Pat \"the\" O'Neil"},
                   {"vq-job-storage-name", "{Custom.x} \\y"}};
  const auto document = Document(ticket);
  // Job retention needs the printer's hard disk, which the PPD has installed by default.
  EXPECT_EQ(document["description"]["features"]["PrinterHardDisk"], "INSTALLED");
  const auto fields = document["devmode"]["private"];
  EXPECT_EQ(fields["retentionMode"], 2);
  EXPECT_EQ(fields["pinEnabled"], 1);
  // The devmode holds the key as a number, so the leading zero of "0815" is gone and 815 remains.
  EXPECT_EQ(fields["pin"], 815);
  // Free text arrives as it was given, quotes, braces and backslashes included (cut to the
  // field's 16 characters).
  EXPECT_EQ(fields["jobStorageUserName"], "Pat \"the\" O'Neil");
  // At 13 characters this name fits the field whole; the user name above fills all 16.
  EXPECT_EQ(fields["jobStorageJobName"], "{Custom.x} \\y");
}

TEST(JobTicketTest, ABadHoldKeyStopsTheJobWithoutRepeatingIt) {
  // The first key has five digits, the second contains a letter, and the third case gives a
  // storage name but no key at all.
  const std::pair<std::string, std::string> cases[][2] = {
      {{"vq-job-retention", "private-job"}, {"vq-hold-key", "12345"}},
      {{"vq-job-retention", "private-job"}, {"vq-hold-key", "98x7"}},
      {{"vq-job-retention", "private-job"}, {"vq-job-storage-name", "no key"}},
  };
  for (const auto& vendor : cases) {
    JobTicket ticket;
    ticket.vendor = {vendor[0], vendor[1]};
    try {
      // The result is dropped because only the exception matters. ADD_FAILURE is not fatal, so the
      // remaining cases still run.
      Document(ticket);
      ADD_FAILURE() << vendor[1].second << " was accepted";
    } catch (const cups::FilterError& e) {
      // In the third case this looks for the storage name, so an error worded with "no key" would
      // fail here.
      EXPECT_EQ(std::string(e.what()).find(vendor[1].second), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vq::printerapp
