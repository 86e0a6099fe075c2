#!/usr/bin/env python3
"""The check of the guide's error table (scripts/check-guide-errors.py) on a
small source tree: it asks for exactly the texts that reach the user as
errors, however they are put together, and for nothing else."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-guide-errors.py")

SOURCES = {
    "a/errors.h": """
#pragma once
// 注释里的中文不是错误。
inline constexpr std::string_view kFromHeader = "头文件里的错误";
""",
    "a/errors.cpp": r'''
#include "a/errors.h"
namespace {
constexpr std::string_view kUnused = "没有用到的常量";
std::string_view causeOf(int n) {
  switch (n) {
    case 1: return "原因甲";
    default: return {};
  }
}
}  // namespace
Status direct() { return Error("直接的错误"); }
Status wrapped(const Error& e) { return wrapError("包装的错误：%w\n再试一次", e); }
Status fromHeader() { return Error(std::string(kFromHeader)); }
Status built(int n) {
  std::string text = "前半";
  text += "后半";
  if (const std::string_view cause = causeOf(n); !cause.empty()) text += cause;
  return Error(std::move(text));
}
Status notFollowed(Dialogs& dialogs) {
  Status s = install("安装时的进度文字");
  return wrapError("安装失败：%w", s.error());
}
Error hinted(const Error& err) { return Error(err.message() + "\n\n" + std::string(kHint)); }
''',
    "a/hint.h": """
constexpr std::string_view kHint = "提示：重新运行";
""",
    "b/steps.cpp": r'''
namespace {
void warn(Dialogs& dialogs, std::string text) {
  dialogs.information(text, {.title = "标题", .icon = Icon::warning});
}
}  // namespace
void run(Dialogs& dialogs, const std::string& message) {
  dialogs.question("欢迎使用", {.okLabel = "开始", .icon = Icon::info});
  auto progress = dialogs.progress({.title = "正在安装", .noCancel = true});
  warn(dialogs, "警告：" + message);
  TRY(dialogs.question("验证失败：" + message + "\n\n是否重试？", {.okLabel = "重试", .icon = Icon::warning}));
  dialogs.error("出错了", {.icon = Icon::error});
  static const Error refused("用户取消了");
  std::string script = "echo \"正在下载\"\n";
  script += "echo \"✗ 安装失败：没有网络\"; exit 1\n";
}
''',
    "c/body.sh": """#!/bin/bash
echo "正在检测下载源"
echo "✗ 安装失败：模板里的结果行"
""",
}

EXPECTED = {
    "头文件里的错误", "原因甲", "直接的错误", "包装的错误：", "再试一次", "前半", "后半", "安装失败：",
    "提示：重新运行", "警告：", "标题", "验证失败：", "是否重试？", "重试", "出错了", "用户取消了",
    "✗ 安装失败：没有网络", "✗ 安装失败：模板里的结果行",
}


def run_check(src, table_rows):
    guide = os.path.join(src, "..", "guide.md")
    with open(guide, "w", encoding="utf-8") as f:
        f.write("# 指南\n\n欢迎使用 正在安装\n\n## 错误信息一览\n\n| 文字 | 意思 | 怎么办 |\n|---|---|---|\n")
        for row in table_rows:
            f.write("| 「%s」 | … | … |\n" % row)
        f.write("\n## 其他\n\n" + "\n".join(EXPECTED) + "\n")
    run = subprocess.run([sys.executable, CHECK, src, guide], capture_output=True, text=True)
    missing = set()
    for line in run.stdout.splitlines():
        if "「" in line:
            missing.add(line[line.index("「") + 1:line.rindex("」")])
    return run.returncode, missing, run.stdout


class GuideErrorTable(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.dir.name, "src")
        for name, text in SOURCES.items():
            path = os.path.join(self.src, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

    def tearDown(self):
        self.dir.cleanup()

    def test_asks_for_every_error_text_and_nothing_else(self):
        # Texts elsewhere in the guide do not count: only the table does.
        status, missing, out = run_check(self.src, [])
        self.assertEqual(status, 1, out)
        self.assertEqual(missing, EXPECTED, out)

    def test_passes_when_the_table_holds_them_and_names_what_is_left(self):
        status, missing, out = run_check(self.src, sorted(EXPECTED))
        self.assertEqual((status, missing), (0, set()), out)
        rows = sorted(EXPECTED - {"后半", "✗ 安装失败：模板里的结果行"})
        status, missing, out = run_check(self.src, rows)
        self.assertEqual((status, missing), (1, {"后半", "✗ 安装失败：模板里的结果行"}), out)
        self.assertIn("a/errors.cpp:", out)
        self.assertIn("c/body.sh:3:", out)

    def test_the_guide_without_a_table_fails(self):
        guide = os.path.join(self.dir.name, "guide.md")
        with open(guide, "w", encoding="utf-8") as f:
            f.write("# 指南\n")
        run = subprocess.run([sys.executable, CHECK, self.src, guide], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)


if __name__ == "__main__":
    unittest.main()
