#include "provision/download_sources.h"

#include "platform/quote.h"

namespace orvane {
namespace {

// A probe asks for the first 64 KiB of a file (the whole of a small one)
// and has 5 s to connect and 8 s in all: a source counts as answering when
// the file came whole, or at least 16 KiB of it (2 KiB/s, the speed below
// which the downloads of an attempt are given up, see homebrewBounds). A
// server that ignores the range and announces a large file is cut off by
// --max-filesize as soon as it answers, and counts. All probes run at once,
// so the whole probe takes 8 s at most.
constexpr std::string_view kProbeFunctions =
    "probe_url() {\n"
    "  curl -q -s -o /dev/null -r 0-65535 --max-filesize 1048576 --connect-timeout 5 --max-time 8 \\\n"
    "    -w '%{http_code} %{size_download}' \"$3\" >\"$1\" 2>/dev/null\n"
    "  echo \" $? $2\" >>\"$1\"\n"
    "}\n"
    // ok, or why not: none (nothing came, not even an answer's head), slow
    // (an answer, too slow), error (refused, unknown host, TLS, or an
    // answer that says no).
    "probe_verdict() {\n"
    "  read -r p_code p_size p_status p_rule <\"$1\" 2>/dev/null || { echo none; return; }\n"
    "  case $p_status in\n"
    "    0 | 63) ;;\n"
    "    28)\n"
    "      if [ \"$p_code\" = 000 ]; then echo none; return; fi\n"
    "      if [ \"$p_size\" -lt 16384 ] 2>/dev/null; then echo slow; return; fi\n"
    "      ;;\n"
    "    *) if [ \"$p_code\" = 000 ]; then echo error; return; fi ;;\n"
    "  esac\n"
    "  case $p_rule:$p_code in\n"
    "    file:2[0-9][0-9]) echo ok ;;\n"
    "    host:[1-4][0-9][0-9]) echo ok ;;\n"
    "    *) echo error ;;\n"
    "  esac\n"
    "}\n"
    // source_verdict I N: ok when every one of source I's N probes is.
    "source_verdict() {\n"
    "  s_j=0\n"
    "  s_verdict=ok\n"
    "  while [ \"$s_j\" -lt \"$2\" ]; do\n"
    "    s_one=$(probe_verdict \"$step_dir/probe.$1.$s_j\")\n"
    "    if [ \"$s_verdict\" = ok ]; then s_verdict=$s_one; fi\n"
    "    s_j=$((s_j + 1))\n"
    "  done\n"
    "  echo \"$s_verdict\"\n"
    "}\n"
    "verdict_text() {\n"
    "  case $1 in\n"
    "    ok) echo \"可用\" ;;\n"
    "    none) echo \"无响应\" ;;\n"
    "    slow) echo \"太慢\" ;;\n"
    "    *) echo \"出错\" ;;\n"
    "  esac\n"
    "}\n";

// What runs an attempt's download and says why it failed. An attempt that
// its watchdog ended for lack of progress leaves attempt.quiet.
constexpr std::string_view kAttemptFunctions =
    "logged() {\n"
    "  { \"$@\" 2>&1; echo \"$?\" >\"$step_dir/attempt.status\"; } | tee \"$step_dir/attempt.log\"\n"
    "  return \"$(cat \"$step_dir/attempt.status\" 2>/dev/null || echo 1)\"\n"
    "}\n"
    "explain_failure() {\n"
    "  given_up=1\n"
    "  if [ -f \"$step_dir/attempt.quiet\" ] || grep -q -i -e 'too slow' \"$step_dir/attempt.log\" 2>/dev/null; then\n"
    "    echo \"原因：太慢（下载速度过低，已放弃这个源）\"\n"
    "  elif grep -q -i -e 'timed out' -e 'timeout' \"$step_dir/attempt.log\" 2>/dev/null; then\n"
    "    echo \"原因：无响应（连不上，或连上后收不到数据）\"\n"
    "  else\n"
    "    echo \"原因：出错（见上方的报错）\"\n"
    "  fi\n"
    "}\n"
    "source_succeeded() {\n"
    "  if [ -n \"$given_up\" ]; then echo \"（上面的报错来自已跳过的下载源，不影响安装结果。）\"; fi\n"
    "  echo \"✓ 安装完成（下载源：$1）\"\n"
    "}\n";

std::string probeRuleWord(ProbeRule rule) { return rule == ProbeRule::file ? "file" : "host"; }

}  // namespace

std::string downloadFunctions() {
  std::string lines;
  // The Terminal runner names the step directory; a body run on its own
  // keeps its files in a folder of its own.
  lines +=
      "if [ -z \"${step_dir:-}\" ]; then step_dir=$(mktemp -d \"${TMPDIR:-/tmp}/orvane-step.XXXXXX\") && "
      "step_dir=$(cd \"$step_dir\" && pwd); fi\n";
  lines += "given_up=\"\"\n";
  lines += kProbeFunctions;
  lines += kAttemptFunctions;
  return lines;
}

std::string sourceLoop(const std::vector<DownloadSource>& sources) {
  std::string loop;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string n = std::to_string(i);
    loop += "attempt_" + n + "() {\n" + sources[i].attempt + "}\n";
    const std::string& more = sources[i].afterFailure;
    const std::string& last = sources[i].afterFailureLast;
    loop += "after_" + n + "() {\n";
    if (more == last) {
      loop += more.empty() ? "  :\n" : "  " + more;
    } else {
      loop += "  if [ -n \"$1\" ]; then\n";
      loop += more.empty() ? "    :\n" : "    " + more;
      loop += "  else\n";
      loop += last.empty() ? "    :\n" : "    " + last;
      loop += "  fi\n";
    }
    loop += "}\n";
  }
  // Each source is tried once, in the order it is given: after each failure
  // its reason, then what comes before the next source ($* is what is left).
  loop +=
      "try_sources() {\n"
      "  while [ $# -gt 0 ]; do\n"
      "    source_index=$1\n"
      "    shift\n"
      "    rm -f \"$step_dir/attempt.log\" \"$step_dir/attempt.quiet\"\n"
      "    \"attempt_$source_index\"\n"
      "    explain_failure\n"
      "    \"after_$source_index\" \"$*\"\n"
      "  done\n"
      "}\n";
  loop += "echo \"正在检测下载源（约 8 秒）…\"\n";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    for (std::size_t j = 0; j < sources[i].probes.size(); ++j) {
      const SourceProbe& probe = sources[i].probes[j];
      loop += "probe_url \"$step_dir/probe." + std::to_string(i) + "." + std::to_string(j) + "\" " +
              probeRuleWord(probe.rule) + " " + quoteShell(probe.url) + " &\n";
    }
  }
  loop += "wait\n";
  loop += "answering=\"\"\n";
  loop += "silent=\"\"\n";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string n = std::to_string(i);
    loop += "verdict=$(source_verdict " + n + " " + std::to_string(sources[i].probes.size()) + ")\n";
    loop += "echo \"  " + escapeDoubleQuoted(sources[i].label) + "：$(verdict_text \"$verdict\")\"\n";
    loop +=
        "if [ \"$verdict\" = ok ]; then answering=\"$answering " + n + "\"; else silent=\"$silent " + n + "\"; fi\n";
  }
  loop += "if [ -n \"$answering\" ] && [ -n \"$silent\" ]; then echo \"先试可用的源，其余的放到最后再试。\"; fi\n";
  loop += "try_sources $answering $silent\n";
  return loop;
}

std::string installedLine(std::string_view label) { return "source_succeeded " + quoteShell(label); }

std::string allSourcesFailedLine() {
  return "echo \"所有源均安装失败\"; echo \"" + std::string(kNoSourceLine) + "\"; exit 1\n";
}

}  // namespace orvane
