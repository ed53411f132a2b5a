#pragma once

// Texts that name the system the program runs on, where each system does a thing its own way:
// every platform's implementation gives its own words, so that no text tells the user about a
// system they are not running.
namespace platform::words {

// Who refuses a hotkey: the start of "{} refused \"Ctrl+B\" as a hotkey: {why}".
extern char const* const HOTKEY_REFUSER;
// A refused switch of the display's high-dynamic-range mode.
extern char const* const HDR_REFUSED;
// Why the power boost cannot be switched on: no power service answers.
extern char const* const POWER_BOOST_UNAVAILABLE;
// The client flag that makes it ignore the display scaling the system asks for: label and effect.
extern char const* const DPI_SCALE_LABEL;
extern char const* const DPI_SCALE_DESC;
// What the client's preference for Direct3D 11 comes to.
extern char const* const D3D11_DESC;
// The saved cloud sign-in could not be deleted (another copy of the program holds it, say).
extern char const* const SIGN_IN_NOT_REMOVED;

} // namespace platform::words
