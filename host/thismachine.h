// Jobs made from real documents (vqprint print, the CUPS filter, the printer application) run
// on this machine rather than the simulated one: the job describes the system it runs on, as
// its release file names it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vq::host {

// Lays the machine's operating system over a job document where the document does not give it
// itself: its name (PRETTY_NAME of the release file) as the registry's product name and its
// version (VERSION_ID, "12" or "22.04") as the system's osVersion. The release file is
// /etc/os-release, else /usr/lib/os-release, unless `releaseFile` names another; a machine
// without one keeps the defaults.
void DescribeThisMachine(nlohmann::ordered_json& document, const std::string& releaseFile = {});

}  // namespace vq::host
