#pragma once

// What kind of machine the wizard runs on.
namespace orvane {

// True on an Apple-silicon Mac, also when the wizard itself runs translated
// by Rosetta. Off macOS the build setting ORVANE_ASSUME_APPLE_SILICON
// answers, so that tests play the Mac the wizard is made for.
bool onAppleSilicon();

}  // namespace orvane
