#pragma once

#include <span>

// The icon of the Desktop app, built into the wizard: the exact bytes of
// assets/AppIcon.icns as it was when the wizard was built.
namespace orvane::assets {

std::span<const unsigned char> iconICNS();

}  // namespace orvane::assets
