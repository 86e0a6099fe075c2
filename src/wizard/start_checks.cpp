#include "wizard/start_checks.h"

#include "platform/files.h"

namespace orvane {

Status checkHomeFolder() {
  auto home = homeDir();
  if (home.ok() && home->front() == '/' && dirExists(*home)) return {};
  // Unset, empty, relative or no folder: the agent's home and the Desktop
  // app would land wherever the wizard happens to run, or nowhere.
  return Error(
      "找不到你的个人文件夹（环境变量 HOME "
      "未设置，或不是一个已有文件夹的完整路径），无法继续，本程序没有做任何更改。\n\n"
      "请在“访达”中双击打开本程序；如果是在“终端”中启动的，请先把 HOME 设为你的个人文件夹。");
}

}  // namespace orvane
