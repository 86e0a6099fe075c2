## bound_homebrew: what each Homebrew download of an attempt may cost when
## its source stalls, drops the connection or trickles: 10 s to connect (the
## TLS handshake included), and 10 s below 2 KiB/s once connected, far below
## any usable mirror (a Python bottle of 15 MB would take two hours at that
## speed). No retries of curl's own: Homebrew's download queue tries each
## download twice, 2 s apart, so a stalled download costs 22 s, and a mirror
## attempt whose manifest Homebrew also asks at its own registry 44 s at
## most. The curl configuration is the wizard's own, so the user's ~/.curlrc
## is never read; Homebrew's own later arguments still win over it (its
## metadata keeps 100 B/s over 5 s). Homebrew's auto-update fetches Homebrew
## with git, which no configuration bounds; it is skipped, and the formula
## metadata refreshed all the same. Lines of notes such as this one are left
## out of the body.
bound_homebrew() {
  printf '%s\n' 'connect-timeout = 10' 'speed-limit = 2048' 'speed-time = 10' >"$step_dir/curlrc"
  HOMEBREW_CURLRC="$step_dir/curlrc"
  HOMEBREW_CURL_RETRIES=0
  HOMEBREW_NO_AUTO_UPDATE=1
  HOMEBREW_FORCE_API_AUTO_UPDATE=1
  export HOMEBREW_CURLRC HOMEBREW_CURL_RETRIES HOMEBREW_NO_AUTO_UPDATE HOMEBREW_FORCE_API_AUTO_UPDATE
}
