#include "wizard/key_steps.h"

#include <memory>

#include "modelservice/apiclient.h"
#include "platform/process.h"
#include "settings.h"
#include "text/unicode.h"
#include "wizard/driver.h"

namespace orvane {
namespace {

constexpr std::string_view kKeyPageText =
    "需要 Tessaroon API Key 才能继续。\n\n"
    "请点击「打开个人主页」，在「令牌」页面新建密钥，\n"
    "复制后回到此处继续输入。";

// The text of the progress dialog that shows a slow lookup of the base URL.
constexpr std::string_view kLookupWaitText = "正在获取服务地址，网络较慢时最多约需 8 秒，请稍候…";

// Keys shorter than this, in bytes once trimmed, are refused unasked.
constexpr std::size_t kMinKeyBytes = 10;
// And so are keys longer than this: far more than any key the service
// hands out, so it can only be a paste that took more than the key, which
// would not even fit in the request's header.
constexpr std::size_t kMaxKeyBytes = 1024;

// After a refused key: where keys are made.
std::string refusedKeyAdvice() {
  return "\n\n请到 " + std::string(CFG.PersonalCenterURL) + " 的「令牌」页面新建一个密钥，复制后重新输入。";
}

std::string entryPrompt() { return "请将 API Key 粘贴到下方（以 " + std::string(apiKeyPrefix) + " 开头）："; }

// Lists the models with `apiKey` behind a progress dialog, which is closed
// again before the caller shows anything.
ModelListing validateKey(Dialogs& dialogs, HttpClient& http, const std::string& baseURL, const std::string& apiKey) {
  auto progress = dialogs.progress({.title = "正在验证 API Key", .noCancel = true});
  ModelListing listing = fetchModelsRaw(http, baseURL, apiKey);
  if (progress.ok()) progress.value()->close();
  return listing;
}

}  // namespace

std::string resolveBaseURLStep(Dialogs& dialogs, HttpClient& http) {
  std::unique_ptr<ProgressDialog> progress;
  std::string baseURL = resolveBaseURL(http, [&] {
    auto opened = dialogs.progress({.title = "正在连接 Tessaroon 服务", .noCancel = true});
    if (!opened.ok()) return;
    progress = std::move(opened).value();
    progress->setText(kLookupWaitText);
  });
  if (progress) progress->close();
  return baseURL;
}

std::optional<std::string> cleanApiKey(std::string_view entered) {
  const std::string_view key = trimSpaceAndFormat(entered);
  if (key.size() < kMinKeyBytes || key.size() > kMaxKeyBytes) return std::nullopt;
  // A key is printable ASCII. Anything else was never part of it, and a
  // control character would not even fit in the request's header.
  for (unsigned char c : key) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  }
  return std::string(key);
}

Result<std::string> apiKeyStep(Dialogs& dialogs, HttpClient& http, const std::string& baseURL) {
  const DialogOptions keyPage{
      .title = "获取 API Key", .okLabel = "打开个人主页", .cancelLabel = "已有密钥，直接输入", .icon = Icon::info};
  if (dialogs.question(kKeyPageText, keyPage).ok()) {
    // Without a browser the user can still find the page; the entry follows either way.
    (void)openBrowser(std::string(CFG.PersonalCenterURL));
  }

  for (;;) {
    TRY_ASSIGN(const std::string entered, dialogs.entry(entryPrompt(), {.title = "输入 API Key"}));
    const std::optional<std::string> cleaned = cleanApiKey(entered);
    if (!cleaned) {
      std::string text = "API Key 格式不正确，请重新输入。";
      if (trimSpaceAndFormat(entered).size() > kMaxKeyBytes) {
        text += "\n\n粘贴的内容太长（超过 " + std::to_string(kMaxKeyBytes) + " 个字符），请只复制密钥本身。";
      }
      dialogs.error(text, {.title = "输入错误", .icon = Icon::error});
      continue;
    }
    const std::string& apiKey = *cleaned;

    const ModelListing listing = validateKey(dialogs, http, baseURL, apiKey);
    if (listing.ok()) return apiKey;
    if (listing.error().kind == ListingFailure::refusedKey) {
      dialogs.error("API Key 验证失败：" + listing.error().message() + refusedKeyAdvice(),
                    {.title = "验证失败", .icon = Icon::error});
      continue;
    }
    TRY(dialogs.question("验证失败（网络问题，非密钥错误）：" + listing.error().message() + "\n\n是否重试？",
                         {.title = "验证失败", .okLabel = "重试", .cancelLabel = "取消", .icon = Icon::warning}));
  }
}

Result<std::string> modelPickStep(Dialogs& dialogs, const std::vector<std::string>& sorted) {
  if (sorted.empty()) return Error("未获取到可用模型列表");
  TRY_ASSIGN(std::string chosen, dialogs.list("选择默认使用的模型（之后可在 Orvane 内切换）：", sorted,
                                              {.title = std::string(kWizardTitle)}));
  if (chosen.empty()) return sorted.front();
  return chosen;
}

Status openBrowser(const std::string& url) {
  // The browser is never waited for or watched.
  return startDetached(Command{.program = "open", .args = {url}});
}

}  // namespace orvane
