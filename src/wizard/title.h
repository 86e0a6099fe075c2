#pragma once

#include <string_view>

namespace orvane {

// The wizard title, the title of most dialogs.
inline constexpr std::string_view kWizardTitle = "Orvane 安装配置工具（macOS）";

}  // namespace orvane
