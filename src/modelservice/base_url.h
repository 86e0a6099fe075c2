#pragma once

#include <optional>
#include <string>
#include <string_view>

// Which base URLs of the model service the wizard uses and writes. The
// launch script applies the same rule in its shell (desktop/launch_script.cpp);
// a change here belongs there too.
namespace orvane {

// `value` without its trailing slashes, when that is a base URL the wizard
// and the agent can use and send the user's key to: https (in any letter
// case), "://", a non-empty host (a name, an address, or an IPv6 address in
// brackets), optionally a port of at most five digits up to 65535,
// optionally a path; no query and no fragment. Plain http only for a host of
// this machine (localhost, 127.0.0.0/8 written as four decimal numbers,
// [::1]), since the key would travel in the clear. No user information (an
// "@" before the path): it carries no key of ours and can make one host
// look like another (https://api.example@evil.example). Only printable
// ASCII is allowed, and neither '"' nor '\': white space, control
// characters and other bytes make the value unusable, since it is written
// into config.yaml as it stands. nullopt for anything else, which callers
// treat as no value at all.
std::optional<std::string> acceptedBaseURL(std::string_view value);

}  // namespace orvane
