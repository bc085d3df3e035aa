// Stored private devmode records as a support engineer reads and makes them (`vqprint
// devmode`), with the settings user interface's knowledge of the record's fields.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "player.h"

namespace vq::tools {

// Throws std::invalid_argument naming `name` unless the bytes are a private devmode: the
// record's size, the same size in its header and the plug-in's signature.
void CheckDevmodeRecord(const std::string& name, const std::vector<std::uint8_t>& record);

// Fields whose value is a secret (the hold key that releases a private job at the printer):
// shown as kHiddenValue, never in the clear.
inline constexpr const char* kHiddenValue = "(hidden)";
bool IsSecretDevmodeField(std::string_view name);

// The record's fields as JSON, in offset order: named fields by name, the others by decimal
// offset, secrets hidden; with offsets, each as {"offset": N, "value": V}. The record must
// have passed CheckDevmodeRecord.
nlohmann::ordered_json DevmodeToJson(const std::vector<std::uint8_t>& record,
                                     bool withOffsets = false);

// A JSON syntax error at `byte` (1-based, as the parser counts) of text given on the command
// line, in words: where it is and what is wrong, without the parser's own message.
std::string JsonSyntaxError(const std::string& text, size_t byte);

// Prints the record at `path` as JSON. Throws std::invalid_argument for a file that is not a
// private devmode and std::runtime_error when it cannot be read.
int ShowDevmode(const std::string& path);

// Writes the record the plug-in's DEFAULT makes for a public devmode given in the job file's
// form (`{"dmColor": 1}`; empty for the default one).
int WriteDefaultDevmode(const std::string& publicJson, const std::string& output,
                        const std::string& modulePath);

// The private devmode's layout as the host needs it to set the fields a job names.
host::PrivateFieldResolver DevmodeFieldResolver();

}  // namespace vq::tools
