## The functions of the Homebrew body (provision/homebrew.cpp) that get
## and run Homebrew's installer. Lines of notes such as this one are left out
## of the body.
##
## ask_for_password makes sure sudo holds the administrator password:
## quietly when it still does, else after saying what the prompt wants (the
## Terminal shows nothing while it is typed); when sudo refuses, the body
## ends with the two usual causes.
ask_for_password() {
  /usr/bin/sudo -n -v 2>/dev/null && return 0
  echo "下一行会要求输入这台 Mac 的开机密码（登录密码）：输入时屏幕上不会显示任何字符，输完后按回车键。"
  /usr/bin/sudo -v && return 0
  echo "未能取得管理员权限，常见原因有两个："
  echo "  1. 密码输错了：请重新运行安装程序，再仔细输入一次；"
  echo "  2. 当前账户不是管理员：Homebrew 只能由管理员账户安装，请换用管理员账户登录后重新运行安装程序。"
  echo "✗ 安装失败：未能取得管理员权限"
  exit 1
}
## install_homebrew_from URL makes one attempt with the installer at URL:
## it is fetched whole before it runs, so a failed or cut-off download
## counts as a failure instead of running nothing (or half a script) with
## status 0. `downloaded` notes that an installer came, so that the end can
## tell a network that gave nothing from an installer that failed.
##
## A source that stalls (accepts and never answers, or stops sending) gives
## way to the next one within 50 s: 15 s to connect, the TLS handshake
## included; 15 s below 1 KiB/s once connected; and two more tries 2 s
## apart for what curl takes as transient (a time-out, 408, 429, 5xx), begun
## only within 40 s of the first, so that a long Retry-After ends the fetch
## instead. 3 x 15 s + 2 x 2 s = 49 s. A slow but steady download is never
## cut short: the installer is about 30 KB. A refusal or a 404 is not
## retried; an unknown host is, 2 s apart, which costs 4 s.
downloaded=""
install_homebrew_from() {
  installer="$(curl -q --proto '=https' --tlsv1.2 -fsSL --connect-timeout 15 --speed-limit 1024 --speed-time 15 --retry 2 --retry-delay 2 --retry-max-time 40 "$1" 2>"$step_dir/attempt.log")" || { cat "$step_dir/attempt.log"; return 1; }
  downloaded=1
  logged /bin/bash -c "$installer"
}
