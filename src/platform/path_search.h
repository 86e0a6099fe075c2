#pragma once

#include <string>
#include <string_view>

// The search along the wizard's own PATH, the one rule for every program the
// wizard finds or starts by name.
namespace orvane {

// The usual PATH search for `name` (a bare name, no "/"): each element in
// order, an empty element standing for the current directory; the first
// candidate that exists (symbolic links followed), is no directory and may
// be executed wins. The winner's path, or the empty text when there is none
// or when the winner was reached through a relative element (such as the
// empty one): a program in the current folder is never taken, and the search
// does not go on past it.
std::string searchPath(std::string_view name);

}  // namespace orvane
