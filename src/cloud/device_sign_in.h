#pragma once

#include "cloud/cloud_context.h"
#include "core/json_value.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>

// Device sign-in: the service hands out a long device code that stays in the program and a short
// user code that the user confirms on the service's account page in the browser; polling then
// brings the access token, which becomes the saved sign-in. One sign-in is in progress at a time,
// in the slot of pending_sign_in.h.
namespace cloud {

inline constexpr char const* NOT_CONNECTED_MESSAGE
    = "Cloud accounts are not connected yet. Add your Vask service address below.";
inline constexpr char const* UNEXPECTED_SIGN_IN_MESSAGE = "Unexpected sign-in response.";
inline constexpr char const* INVALID_SIGN_IN_ADDRESS_MESSAGE = "Invalid sign-in address.";
inline constexpr char const* INVALID_SIGN_IN_MESSAGE = "Invalid sign-in response.";
inline constexpr char const* INVALID_ACCOUNT_MESSAGE = "Invalid account response.";
inline constexpr char const* START_AGAIN_MESSAGE = "Start sign-in again.";
inline constexpr char const* SIGN_IN_EXPIRED_MESSAGE = "Sign-in expired. Start again.";
inline constexpr char const* SIGN_IN_CANCELLED_MESSAGE = "Sign-in cancelled.";

inline constexpr std::size_t DEVICE_CODE_BYTES = 64;
inline constexpr std::size_t USER_CODE_BYTES = 16;
inline constexpr std::uint64_t LONGEST_SIGN_IN_SECONDS = 600;
inline constexpr std::size_t TOKEN_BYTES = 64;

// The service's answer to "/auth/device/start".
struct DeviceReply {
    std::string deviceCode;
    std::string userCode;
    std::string url;
    std::uint64_t expiresIn = 0;
    bool operator==(DeviceReply const&) const = default;
};

// An object with all four keys (others ignored, a repeated key refused) or an array of exactly
// the four values in field order; `expiresIn` a non-negative JSON integer.
[[nodiscard]] std::expected<DeviceReply, std::string> read_device_reply(core::json::Value const&);

// Asks the service in force for a device code, checks the answer (an account page "/account" on
// the service's own origin, the codes' lengths, at most ten minutes) and makes it the sign-in in
// progress, replacing any earlier one. Replies {"url", "userCode", "expiresIn"}. Blocks for one
// request; runs on a task worker.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cloud_begin(CloudContext const&);

// Asks the service whether the sign-in in progress is done: false while it is pending; true once
// the token and account it brought are the saved sign-in. A sign-in cancelled, replaced or moved
// to another service while the request ran is never saved. Blocks for one request, holding no
// lock meanwhile; runs on a task worker.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cloud_poll(CloudContext const&);

} // namespace cloud
