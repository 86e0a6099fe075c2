#pragma once

#include <string>
#include <string_view>
#include <vector>

// The download sources of an installation body, tried one after another in
// its Terminal window: probed all at once first, so that sources that do not
// answer are tried after those that do, each failure explained in one line,
// the result line naming the source that worked. Every function returns
// POSIX shell that bash 3.2 and BSD tools run.
namespace orvane {

// How a probe of a source counts as answered.
enum class ProbeRule {
  // The file is there: a 2xx answer with its first KiB (or the whole file)
  // within the probe's time.
  file,
  // The host speaks HTTP: any answer below 500 (a registry answers 401 to
  // an anonymous request), within the probe's time.
  host,
};

struct SourceProbe {
  std::string url;
  ProbeRule rule;
};

// One source of a body's loop.
struct DownloadSource {
  // How the window names it: "官方源", or its address.
  std::string label;
  // Every one must answer for the source to count as answering.
  std::vector<SourceProbe> probes;
  // The bash lines of the attempt (each ending with a newline). It ends the
  // body with status 0 after source_succeeded when it worked, and returns
  // otherwise, with the output that explains the failure logged by
  // `logged` (see downloadFunctions).
  std::string attempt;
  // What the window says after the attempt failed, before the next source
  // (ending with a newline); `afterFailureLast` when none follows.
  std::string afterFailure;
  std::string afterFailureLast;
};

// The shell functions every body's loop relies on (download_functions.sh),
// defined once at the top of the body. They keep their files in $step_dir
// (the step directory, which the Terminal runner names; a new temporary
// folder when it is unset):
//   logged CMD...           runs CMD with its output shown and logged for
//                           the failure's reason; its exit status
//   source_succeeded LABEL  the result line, after a word that the errors
//                           above came from sources that were given up on
//   try_sources I...        tries the sources I in that order (sourceLoop)
std::string downloadFunctions();

// The loop over `sources`: "正在检测下载源（约 8 秒）…", every probe at once
// (8 s at most), one line per source with what its probes found; then each
// attempt, the sources that answered first in their given order, then the
// others in theirs; after each failed attempt its reason (无响应, 太慢 or 出错)
// and its afterFailure line. Falls through when every source failed.
std::string sourceLoop(const std::vector<DownloadSource>& sources);

// The last line of a body that installed its tool, naming the source that
// worked: "✓ 安装完成（下载源：LABEL）". `label` is spliced into a
// double-quoted bash word.
std::string installedLine(std::string_view label);

// What the window says after a failed attempt when another source follows
// (an afterFailure line).
inline constexpr std::string_view kNextSourceLine = "echo \"本条源失败，尝试下一个...\"\n";

// The result line of a body when no source worked.
inline constexpr std::string_view kNoSourceLine = "✗ 安装失败：所有下载源都不可用，请检查网络或代理后重新运行安装程序";

// The bash line that ends a body when no source worked: its notices and
// status 1. Ends with a newline.
std::string allSourcesFailedLine();

}  // namespace orvane
