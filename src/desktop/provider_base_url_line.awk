## The launch script's provider_base_url_line: reads config.yaml and prints
## the number of the line that holds the wizard's own provider's base_url:
## the "base_url:" key of the entry of the top-level "custom_providers" list
## whose "name" is tessaroon (plain or quoted), among the entry's own keys,
## not those of a mapping nested in it. Nothing when there is no such entry
## or it has no base_url, so that a provider the user added, above ours or
## elsewhere, keeps its address (and its key never goes to ours). The file
## is read line by line as the wizard writes it and as people edit it:
## block style, indentation by spaces, comments and blank lines anywhere,
## the list's dashes indented or not, Windows line ends; a list written in
## flow style ([...]) is not searched. Line by line is right only while
## every value stands on its own line, so when in doubt it prints nothing: a
## quoted value left open at the end of a line anywhere in the file (its
## next lines could read like our entry, or like the list itself), or a
## block value (| or >) inside the list. The lines of a block value
## elsewhere are passed over as the text they are.
##
## POSIX awk, as BSD awk, mawk, gawk and BusyBox run it, with LC_ALL=C. The
## script hands it to awk as one argument, each line indented by four
## spaces; its # comments go along.
function item_ends() { if (named && at && !found) found = at; named = 0; at = 0 }
# 1 when a quoted value is still open at the end of line s, 2 when a
# block value begins on it, else 0. A quote or an indicator counts only
# where a value begins: at the start, after "key:", "-", "?", an anchor
# or a tag, and after "[", "{" or "," inside brackets.
function opens(s,   i, n, c, q, start, depth, closed) {
  n = length(s); q = ""; start = 1; depth = 0; closed = 0
  for (i = 1; i <= n; i++) {
    c = substr(s, i, 1)
    if (q == "\"") { if (c == "\\") i++; else if (c == "\"") { q = ""; closed = 1 }; continue }
    if (q == "'") {
      if (c == "'") { if (substr(s, i + 1, 1) == "'") i++; else { q = ""; closed = 1 } }
      continue
    }
    if (c == " " || c == "\t") continue
    if (c == "#" && (i == 1 || substr(s, i - 1, 1) ~ /[ \t]/)) break
    if (start && (c == "\"" || c == "'")) { q = c; start = 0; continue }
    if (start && (c == "|" || c == ">")) return 2
    if (start && (c == "&" || c == "!")) { while (i < n && substr(s, i + 1, 1) !~ /[ \t]/) i++; continue }
    if ((c == "[" || c == "{") && (start || depth)) { depth++; start = 1; closed = 0; continue }
    if (depth && (c == "]" || c == "}")) { depth--; start = 0; closed = 1; continue }
    if (depth && c == ",") { start = 1; closed = 0; continue }
    if (c == ":" && (i == n || substr(s, i + 1, 1) ~ /[ \t]/ || (depth && closed))) { start = 1; closed = 0; continue }
    if ((c == "-" || c == "?") && start && (i == n || substr(s, i + 1, 1) ~ /[ \t]/)) continue
    start = 0; closed = 0
  }
  return q != ""
}
BEGIN { block = -1 }
{ line = $0; sub(/\r$/, "", line) }
block >= 0 { match(line, /^ */); if (line ~ /^[ \t]*$/ || RLENGTH > block) next; block = -1 }
line ~ /^[ \t]*#/ || line ~ /^[ \t]*$/ { next }
{
  kind = opens(line)
  if (kind == 1 || (kind == 2 && inlist)) { doubt = 1; exit }
  if (kind == 2) { match(line, /^ */); block = RLENGTH }
  match(line, /^ */); indent = RLENGTH; rest = substr(line, indent + 1)
  dash = (rest == "-" || rest ~ /^-[ \t]/)
  if (indent == 0 && !dash) {
    if (inlist) item_ends()
    inlist = (line ~ /^custom_providers:[ \t]*(#.*)?$/); items = -1; keys = -1
    next
  }
  if (!inlist) next
  if (dash && (items < 0 || indent == items)) {
    item_ends(); items = indent
    match(rest, /^-[ \t]*/); keys = indent + RLENGTH; rest = substr(rest, RLENGTH + 1); indent = keys
  }
  if (indent != keys) next
  if (rest ~ /^name:[ \t]*("tessaroon"|'tessaroon'|tessaroon)[ \t]*(#.*)?$/) named = 1
  if (rest ~ /^base_url:/ && !at) at = NR
}
END { if (!doubt) { item_ends(); if (found) print found } }
