/*
 * Builds the shell text of a download loop; nothing runs here. The index of a source ties together
 * its function names, its probe files and its argument to try_sources, so the three must stay in
 * step.
 */
#include "provision/download_sources.h"

#include "provision/body_scripts.h"
#include "text/quote.h"

namespace orvane {
namespace {

std::string probeRuleWord(ProbeRule rule) { return rule == ProbeRule::file ? "file" : "host"; }

}  // namespace

std::string downloadFunctions() { return std::string(scripts::downloadFunctionsScript()); }

std::string sourceLoop(const std::vector<DownloadSource>& sources) {
  std::string loop;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string n = std::to_string(i);
    loop += "attempt_" + n + "() {\n" + sources[i].attempt + "}\n";
    const std::string& more = sources[i].afterFailure;
    const std::string& last = sources[i].afterFailureLast;
    loop += "after_" + n + "() {\n";
    // Equal texts need no test of $1. An empty one becomes ":", since a shell function or branch
    // without a command is a syntax error.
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
  loop += "echo \"正在检测下载源（约 8 秒）…\"\n";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    for (std::size_t j = 0; j < sources[i].probes.size(); ++j) {
      const SourceProbe& probe = sources[i].probes[j];
      // Each background probe gets a file of its own, such as probe.1.0 for the first probe of
      // source 1.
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
  // Left unquoted so that the shell splits the lists into separate arguments and an empty one adds
  // none: of three sources with 1 silent, this runs try_sources 0 2 1.
  loop += "try_sources $answering $silent\n";
  return loop;
}

std::string installedLine(std::string_view label) { return "source_succeeded " + quoteShell(label); }

std::string allSourcesFailedLine() {
  return "echo \"所有源均安装失败\"; echo \"" + std::string(kNoSourceLine) + "\"; exit 1\n";
}

}  // namespace orvane
