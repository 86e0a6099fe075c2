#pragma once

#include "error.h"

// What the whole run takes for granted about its surroundings, checked once
// at start, before anything is done.
namespace orvane {

// The home folder (HOME) must be the absolute path of an existing folder,
// written as UTF-8 text without control characters: every file the wizard
// writes lies in it, and several name it. Otherwise an error whose message
// tells the user, in plain words, that nothing was changed and how to start
// the wizard so that it works. Shows nothing itself.
Status checkHomeFolder();

}  // namespace orvane
