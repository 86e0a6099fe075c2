## The functions of the agent's body (provision/install.cpp) that bound
## each attempt of pip. A template: {{attempt_watchdog}} is filled in when
## the body is written. Lines of notes such as this one are left out of the
## body.
##
## bound_pip INDEX: each attempt gets pip's settings of its own, whatever
## the user's environment and pip configuration say: the index also in
## PIP_INDEX_URL, so that pipx's shared libraries come from it too (pipx
## before 1.5 does not pass --pip-args there); 10 s for each connection and
## each read and one more try (an index that accepts and never answers costs
## about 21 s); no resuming of a download that stopped half-way (pip 25
## resumes five times, 244 s); no check for a newer pip. Options pip does
## not know in the environment are ignored by older versions.
bound_pip() {
  for pip_variable in $(env | sed -n 's/^\(PIP_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$pip_variable"; done
  PIP_INDEX_URL=$1
  PIP_DEFAULT_TIMEOUT=10
  PIP_RETRIES=1
  PIP_RESUME_RETRIES=0
  PIP_DISABLE_PIP_VERSION_CHECK=1
  PIP_CONFIG_FILE=/dev/null
  export PIP_INDEX_URL PIP_DEFAULT_TIMEOUT PIP_RETRIES PIP_RESUME_RETRIES PIP_DISABLE_PIP_VERSION_CHECK PIP_CONFIG_FILE
  rm -rf "$step_dir/pip-tmp"
  mkdir -p "$step_dir/pip-tmp"
}
## watched CMD...: pip's time-outs bound each read, so an index that
## trickles a few bytes a second holds it for ever. The watchdog
## (attempt_watchdog.py, written into the step directory here and run by
## the Python the agent is installed on) ends an attempt that wrote less
## than 32 KiB in 30 s, about 1 KiB/s, counting its output, the files pip
## downloads into the attempt's temporary folder and the environments pipx
## builds: at that speed the agent could not arrive within the window's
## limit anyway.
cat >"$step_dir/attempt_watchdog.py" {{attempt_watchdog}}
watched() {
  TMPDIR="$step_dir/pip-tmp" "$PY" "$step_dir/attempt_watchdog.py" 30 32768 "$step_dir/attempt.quiet" \
    "$step_dir/pip-tmp" "$PIPX_HOME/venvs/orvane-agent" "$PIPX_HOME/shared" -- "$@"
}
