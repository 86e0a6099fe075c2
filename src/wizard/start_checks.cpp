#include "wizard/start_checks.h"

#include "platform/files.h"
#include "platform/user_environment.h"
#include "text/unicode.h"

namespace orvane {
namespace {

// Whether `s` is UTF-8 text without control characters (C0, DEL, C1).
bool isCleanText(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const DecodedRune d = decodeRune(s, i);
    if (!d.valid || isControl(d.rune)) return false;
    i += d.size;
  }
  return true;
}

}  // namespace

Status checkHomeFolder() {
  auto home = homeDir();
  if (home.ok() && home->front() == '/' && dirExists(*home)) {
    if (isCleanText(*home)) return {};
    // The path goes into text files that must stay valid: the login item's
    // property list (XML), the scripts, the messages.
    return Error(
        "你的个人文件夹的路径（环境变量 HOME）含有控制字符，或不是有效的 UTF-8 "
        "文本，无法继续，本程序没有做任何更改。\n\n"
        "请在「访达」中双击打开本程序；如果是在「终端」中启动的，请先把 HOME 设为你的个人文件夹。");
  }
  // Unset, empty, relative or no folder: the agent's home and the Desktop
  // app would land wherever the wizard happens to run, or nowhere.
  return Error(
      "找不到你的个人文件夹（环境变量 HOME "
      "未设置，或不是一个已有文件夹的完整路径），无法继续，本程序没有做任何更改。\n\n"
      "请在“访达”中双击打开本程序；如果是在“终端”中启动的，请先把 HOME 设为你的个人文件夹。");
}

}  // namespace orvane
