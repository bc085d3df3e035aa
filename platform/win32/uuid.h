// UUIDs of the simulated machine: UuidCreate hands out Environment::system.uuids in order, then
// random version-4 UUIDs.
#pragma once

#include "com/unknown.h"
#include "win32/errors.h"
#include "win32/types.h"

using UUID = GUID;
using RPC_STATUS = LONG;
using RPC_WSTR = WCHAR*;

inline constexpr RPC_STATUS RPC_S_OK = 0;
inline constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
inline constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
inline constexpr RPC_STATUS RPC_S_INVALID_STRING_UUID = 1705;
inline constexpr RPC_STATUS RPC_S_UUID_LOCAL_ONLY = 1824;

// RPC_S_INVALID_ARG for a null pointer. A listed UUID that does not parse is skipped for a random
// one, so that a bad job file cannot make every job fail.
VQ_EXPORT RPC_STATUS UuidCreate(UUID* uuid);
// The 36-character text (lower-case digits, groups 8-4-4-4-12) in a new allocation that
// RpcStringFreeW releases.
VQ_EXPORT RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text);
// Parses the 36-character form (either case); a null text gives the nil UUID. Anything else
// fails with RPC_S_INVALID_STRING_UUID.
VQ_EXPORT RPC_STATUS UuidFromStringW(RPC_WSTR text, UUID* uuid);
// Frees a text of UuidToStringW and nulls the pointer.
VQ_EXPORT RPC_STATUS RpcStringFreeW(RPC_WSTR* text);
