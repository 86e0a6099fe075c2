#pragma once

#include <span>

// The two agent components the wizard carries, built into it: each returns
// the exact bytes of the archive in assets/ as it was when the wizard was
// built.
namespace orvane::assets {

// dashboard_auth.zip: the dashboard authentication component.
std::span<const unsigned char> dashboardAuthZip();

// ui-tui.zip: the terminal user-interface workspace.
std::span<const unsigned char> uiTuiZip();

}  // namespace orvane::assets
