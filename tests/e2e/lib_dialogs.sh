# shellcheck shell=bash
# The wizard's dialogs as the zenity stand-in logs them, one function per
# dialog or group of dialogs, for the expected sequences of the whole runs:
#
#   { dlg_welcome; dlg_install_all; dlg_key_page; ...; } | sandbox_expect_dialogs
#
# A dialog is one line "KIND|TITLE|TEXT|OK|CANCEL|ICON" (line feeds in texts
# written \n), a progress dialog is followed by its texts and its closing,
# a list by its rows (see tests/standins/zenity). The texts are the wizard's
# own, character for character; "\n" in the single-quoted texts below is the
# two characters the log holds for a line feed.

TITLE='Orvane 安装配置工具（macOS）'

# The rows the model list shows for the model service stand-in's built-in
# ids (tests/standins/http/serve_model_service.py): its 36 ids less the 13
# that cannot chat (embedding, image, audio, video, reranking and moderation
# models), the seven families first in their order, then the rest, each
# group by its lower-cased ids.
DEFAULT_MODEL_ROWS=(
  claude-3-5-sonnet-20241022 claude-3-haiku-20240307 Claude-3-Opus
  GPT-4 gpt-4o gpt-4o-mini
  deepseek-chat deepseek-reasoner
  gemini-1.5-pro gemini-2.0-flash
  Qwen-Max qwen2.5-72b-instruct
  llama-3.1-70b-instruct
  mistral-large-latest mistral-small-latest
  chatgpt-4o-latest doubao-pro-32k ernie-4.0-8k glm-4-plus
  Meta-Llama-3-8B-Instruct moonshot-v1-8k o1-mini yi-large
)

_line() { printf '%s\n' "$*"; }

dlg_welcome() {
  _line "question|$TITLE|"'本程序将自动完成 Orvane 的安装与配置：\n\n  • 自动检测/安装 Homebrew、Python、Node.js\n  • 自动安装 Orvane 并配置全球主流模型\n\n准备好后点击「开始配置」。|开始配置|取消|dialog-information'
}

dlg_ask_homebrew() {
  _line "question|$TITLE|"'未检测到 Homebrew（macOS 的软件包管理器，安装 Python/Node.js 需要它）。\n\n点击「安装」将打开一个 Terminal 窗口自动安装。\n过程中如果弹出系统的「安装命令行开发者工具」窗口，或要求输入开机密码，请按提示点击/输入即可。|安装|取消|dialog-information'
}

dlg_ask_python() {
  _line "question|$TITLE|"'未检测到 Python 3.11+。\n\n点击「安装」将通过 Homebrew 自动安装。|安装|取消|dialog-information'
}

dlg_ask_node() {
  _line "question|$TITLE|"'未检测到 Node.js（Orvane 对话界面依赖它）\n\n点击「安装」将通过 Homebrew 自动安装 Node.js。|安装|取消|dialog-information'
}

# The Homebrew installation: its first text until Terminal is asked to open
# the script, then the runner's countdown (folded by sandbox_dialogs into
# its first text, which shows 900 seconds less a fraction).
dlg_installing_homebrew() {
  _line 'progress|正在安装 Homebrew||||'
  _line 'progress-text|请在弹出的 Terminal 窗口中完成安装...'
  _line 'progress-text|请查看弹出的 Terminal 窗口了解实时进度（超时前约剩 899 秒）...'
  _line 'progress-closed'
}

dlg_installing_python() {
  _line 'progress|正在安装 Python||||'
  _line 'progress-text|已打开 Terminal 窗口安装，请查看该窗口的实时进度...'
  _line 'progress-closed'
}

dlg_installing_node() {
  _line 'progress|正在安装 Node.js||||'
  _line 'progress-text|已打开 Terminal 窗口安装，请查看该窗口的实时进度...'
  _line 'progress-closed'
}

dlg_installing_pipx() {
  _line 'progress|正在安装 pipx||||'
  _line 'progress-text|正在通过 Homebrew 安装...'
  _line 'progress-closed'
}

dlg_installing_orvane() {
  _line 'progress|正在安装 Orvane||||'
  _line 'progress-text|已打开 Terminal 窗口安装，请查看该窗口的实时进度（约 2-5 分钟）...'
  _line 'progress-closed'
}

# Everything the dependency steps show on a fresh Mac when every question
# is accepted.
dlg_install_all() {
  dlg_ask_homebrew
  dlg_installing_homebrew
  dlg_ask_python
  dlg_installing_python
  dlg_ask_node
  dlg_installing_node
  dlg_installing_pipx
  dlg_installing_orvane
}

# The lookup of the service's address, shown only when it is slow.
dlg_lookup_wait() {
  _line 'progress|正在连接 Tessaroon 服务||||'
  _line 'progress-text|正在获取服务地址，网络较慢时最多约需 8 秒，请稍候…'
  _line 'progress-closed'
}

dlg_key_page() {
  _line 'question|获取 API Key|需要 Tessaroon API Key 才能继续。\n\n请点击「打开个人主页」，在「令牌」页面新建密钥，\n复制后回到此处继续输入。|打开个人主页|已有密钥，直接输入|dialog-information'
}

dlg_key_entry() {
  _line 'entry|输入 API Key|请将 API Key 粘贴到下方（以 ts- 开头）：|||'
}

dlg_validating() {
  _line 'progress|正在验证 API Key||||'
  _line 'progress-closed'
}

# The key page, one key entered and its check.
dlg_key_checked() {
  dlg_key_page
  dlg_key_entry
  dlg_validating
}

# dlg_key_rejected STATUS
dlg_key_rejected() {
  _line "error|验证失败|API Key 验证失败：该 Key 无效（服务器返回 $1）"'\n\n'"请到 http://127.0.0.1:18082/tools/dashboard.html 的「令牌」页面新建一个密钥，复制后重新输入。|||dialog-error"
}

# dlg_retry_question MESSAGE
dlg_retry_question() {
  _line "question|验证失败|验证失败（网络问题，非密钥错误）：$1"'\n\n是否重试？|重试|取消|dialog-warning'
}

# dlg_models [ROW...]: the model choice with these rows (default: the rows
# for the stand-in service's built-in ids).
dlg_models() {
  [ $# -gt 0 ] || set -- "${DEFAULT_MODEL_ROWS[@]}"
  _line "list|$TITLE|选择默认使用的模型（之后可在 Orvane 内切换）：|||"
  local row
  for row in "$@"; do _line "list-item|$row"; done
}

dlg_login_question() {
  _line "question|$TITLE|"'是否要在开机时自动启动 Orvane？\n（可以随时在系统设置的登录项里关闭）|开机自启|不用，手动启动|dialog-question'
}

# dlg_final [started]: the final message; "started" when the login item was
# loaded, which has started the agent already.
dlg_final() {
  local started=
  [ "${1-}" = started ] && started='\n\n已设置开机自启：Orvane 正在后台启动，浏览器稍后会自动打开，不必再双击图标。'
  _line "info|$TITLE|"'✓  Orvane 已安装并配置完成！\n\n双击桌面上的「Orvane」图标即可启动。\n\n首次启动约需 10-20 秒，请耐心等待浏览器自动打开。'"$started"'|完成||dialog-information'
}

# dlg_choice_to_final [started]: the end of a run once a key is accepted:
# the model list with the default rows, the login question and the final
# message (see dlg_final).
dlg_choice_to_final() {
  dlg_models
  dlg_login_question
  dlg_final "$@"
}

# dlg_key_to_final [started]: from the key page to the final message, the
# first key accepted.
dlg_key_to_final() {
  dlg_key_checked
  dlg_choice_to_final "$@"
}

# dlg_macos_too_old VERSION: the Mac runs an older macOS than the wizard
# accepts (the default setting, 14.0).
dlg_macos_too_old() {
  _line "error|$TITLE|当前系统是 macOS $1，而 Orvane 需要 macOS 14.0 或更高版本（Homebrew 及 Python、Node.js 不再支持更早的系统）。"'\n\n'"请先通过系统的「软件更新」升级 macOS，然后重新运行本程序。本次没有安装或更改任何内容。|||dialog-error"
}

# dlg_fatal PREFIX MESSAGE: the error dialog that ends a run.
dlg_fatal() {
  _line "error|$TITLE|$1"'：\n\n'"$2|||dialog-error"
}

# dlg_component_warning MESSAGE: the terminal-UI component failed.
dlg_component_warning() {
  _line "warning|$TITLE|"'部分组件补全失败（不影响继续，但对话界面可能异常）：\n\n'"$1|||dialog-warning"
}

# dlg_login_item_warning MESSAGE: the login item failed.
dlg_login_item_warning() {
  _line "warning|$TITLE|"'配置已完成，但开机自启注册失败：\n\n'"$1"'\n\n可以双击桌面的 Orvane 图标手动启动。|||dialog-warning'
}
