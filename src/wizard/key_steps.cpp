#include "wizard/key_steps.h"

#include "modelservice/apiclient.h"
#include "platform/unicode.h"
#include "settings.h"
#include "wizard/title.h"
#include "wizard/utils.h"

namespace orvane {
namespace {

constexpr std::string_view kKeyPageText =
    "需要 Tessaroon API Key 才能继续。\n\n"
    "请点击「打开个人主页」，在「令牌」页面新建密钥，\n"
    "复制后回到此处继续输入。";

// Keys shorter than this, in bytes once trimmed, are refused unasked.
constexpr std::size_t kMinKeyBytes = 10;

DialogOptions options(std::string_view title, Icon icon = Icon::none, std::string okLabel = {},
                      std::string cancelLabel = {}) {
  return DialogOptions{std::string(title), std::move(okLabel), std::move(cancelLabel), icon, 0, false};
}

std::string entryPrompt() { return "请将 API Key 粘贴到下方（以 " + std::string(apiKeyPrefix) + " 开头）："; }

// Lists the models with `apiKey` behind a progress dialog, which is closed
// again before the caller shows anything.
ModelListing validateKey(Dialogs& dialogs, const std::string& baseURL, const std::string& apiKey) {
  DialogOptions progressOptions = options("正在验证 API Key");
  progressOptions.noCancel = true;
  auto progress = dialogs.progress(progressOptions);
  ModelListing listing = fetchModelsRaw(baseURL, apiKey);
  if (progress.ok()) progress.value()->close();
  return listing;
}

}  // namespace

Result<std::string> apiKeyStep(Dialogs& dialogs, const std::string& baseURL) {
  if (dialogs.question(kKeyPageText, options("获取 API Key", Icon::info, "打开个人主页", "已有密钥，直接输入")).ok()) {
    // Without a browser the user can still find the page; the entry follows either way.
    (void)openBrowser(std::string(CFG.PersonalCenterURL));
  }

  for (;;) {
    auto entered = dialogs.entry(entryPrompt(), options("输入 API Key"));
    if (!entered.ok()) return entered.error();
    const std::string apiKey(trimSpace(*entered));
    if (apiKey.size() < kMinKeyBytes) {
      dialogs.error("API Key 格式不正确，请重新输入。", options("输入错误", Icon::error));
      continue;
    }

    ModelListing listing = validateKey(dialogs, baseURL, apiKey);
    if (!listing.err) return apiKey;
    if (listing.authFail) {
      dialogs.error("API Key 验证失败：" + listing.err->message(), options("验证失败", Icon::error));
      continue;
    }
    Status retry = dialogs.question("验证失败（网络问题，非密钥错误）：" + listing.err->message() + "\n\n是否重试？",
                                    options("验证失败", Icon::warning, "重试", "取消"));
    if (!retry.ok()) return retry.error();
  }
}

Result<std::string> modelPickStep(Dialogs& dialogs, const std::vector<std::string>& sorted) {
  if (sorted.empty()) return Error("未获取到可用模型列表");
  auto chosen = dialogs.list("选择默认使用的模型（之后可在 Orvane 内切换）：", sorted, options(kWizardTitle));
  if (!chosen.ok()) return chosen.error();
  if (chosen->empty()) return sorted.front();
  return chosen.value();
}

}  // namespace orvane
