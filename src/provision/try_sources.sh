## try_sources I...: each source is tried once, in the order it is given:
## after each failure its reason, then what comes before the next source
## (after_I gets what is left, empty after the last). Each attempt_I and
## after_I is a function of the body (provision/download_sources.cpp).
## Lines of notes such as this one are left out of the body.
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
