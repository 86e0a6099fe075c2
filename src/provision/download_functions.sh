## The shell functions every installation body's loop over its download
## sources relies on (provision/download_sources.h), defined once at the top
## of the body. Lines of notes such as this one are left out of the body.
## They keep their files in $step_dir, the step directory, which the
## Terminal runner names; a body run on its own keeps its files in a folder
## of its own. POSIX shell, for bash 3.2 and BSD tools.
if [ -z "${step_dir:-}" ]; then step_dir=$(mktemp -d "${TMPDIR:-/tmp}/orvane-step.XXXXXX") && step_dir=$(cd "$step_dir" && pwd); fi
given_up=""
## probe_url FILE RULE URL: a probe asks for the first 64 KiB of a file
## (the whole of a small one) and has 5 s to connect and 8 s in all: a
## source counts as answering when the file came whole, or at least 16 KiB
## of it (2 KiB/s, the speed below which the downloads of an attempt are
## given up, see bound_homebrew). A server that ignores the range and
## announces a large file is cut off by --max-filesize as soon as it
## answers, and counts. All probes run at once, so the whole probe takes
## 8 s at most. FILE gets the answer's status, its size, curl's status and
## RULE: file (a 2xx answer) or host (any answer below 500).
probe_url() {
  curl -q -s -o /dev/null -r 0-65535 --max-filesize 1048576 --connect-timeout 5 --max-time 8 \
    -w '%{http_code} %{size_download}' "$3" >"$1" 2>/dev/null
  echo " $? $2" >>"$1"
}
## probe_verdict FILE: ok, or why not: none (nothing came, not even an
## answer's head), slow (an answer, too slow), error (refused, unknown
## host, TLS, or an answer that says no).
probe_verdict() {
  read -r p_code p_size p_status p_rule <"$1" 2>/dev/null || { echo none; return; }
  case $p_status in
    0 | 63) ;;
    28)
      if [ "$p_code" = 000 ]; then echo none; return; fi
      if [ "$p_size" -lt 16384 ] 2>/dev/null; then echo slow; return; fi
      ;;
    *) if [ "$p_code" = 000 ]; then echo error; return; fi ;;
  esac
  case $p_rule:$p_code in
    file:2[0-9][0-9]) echo ok ;;
    host:[1-4][0-9][0-9]) echo ok ;;
    *) echo error ;;
  esac
}
## source_verdict I N: ok when every one of source I's N probes is.
source_verdict() {
  s_j=0
  s_verdict=ok
  while [ "$s_j" -lt "$2" ]; do
    s_one=$(probe_verdict "$step_dir/probe.$1.$s_j")
    if [ "$s_verdict" = ok ]; then s_verdict=$s_one; fi
    s_j=$((s_j + 1))
  done
  echo "$s_verdict"
}
## verdict_text VERDICT: how the window names it.
verdict_text() {
  case $1 in
    ok) echo "可用" ;;
    none) echo "无响应" ;;
    slow) echo "太慢" ;;
    *) echo "出错" ;;
  esac
}
## logged CMD...: runs an attempt's download with its output shown and
## logged for the failure's reason; its exit status.
logged() {
  { "$@" 2>&1; echo "$?" >"$step_dir/attempt.status"; } | tee "$step_dir/attempt.log"
  return "$(cat "$step_dir/attempt.status" 2>/dev/null || echo 1)"
}
## explain_failure: the reason of the attempt that just failed. An attempt
## that its watchdog ended for lack of progress leaves attempt.quiet.
explain_failure() {
  given_up=1
  if [ -f "$step_dir/attempt.quiet" ] || grep -q -i -e 'too slow' "$step_dir/attempt.log" 2>/dev/null; then
    echo "原因：太慢（下载速度过低，已放弃这个源）"
  elif grep -q -i -e 'timed out' -e 'timeout' "$step_dir/attempt.log" 2>/dev/null; then
    echo "原因：无响应（连不上，或连上后收不到数据）"
  else
    echo "原因：出错（见上方的报错）"
  fi
}
## source_succeeded LABEL: the result line, after a word that the errors
## above came from sources that were given up on.
source_succeeded() {
  if [ -n "$given_up" ]; then echo "（上面的报错来自已跳过的下载源，不影响安装结果。）"; fi
  echo "✓ 安装完成（下载源：$1）"
}
## try_sources I...: each source is tried once, in the order it is given:
## after each failure its reason, then what comes before the next source
## (after_I gets what is left, empty after the last). Each attempt_I and
## after_I is a function of the body (provision/download_sources.cpp).
try_sources() {
  while [ $# -gt 0 ]; do
    source_index=$1
    shift
    rm -f "$step_dir/attempt.log" "$step_dir/attempt.quiet"
    "attempt_$source_index"
    explain_failure
    "after_$source_index" "$*"
  done
}
