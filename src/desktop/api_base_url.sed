## The launch script's rule for a base URL read from api.json, the rule of
## acceptedBaseURL (modelservice/base_url.h) in the same terms: trailing
## slashes removed, then only printable ASCII without '"' or '\', https in
## any letter case (http only for localhost, 127.x.y.z or [::1]), a host
## without user information, a port up to 65535, a path, no query or
## fragment. What passes is printed; anything else prints nothing.
##
## Run as `sed -n -E`, each line one expression of its own (-e), so that
## BSD sed, GNU sed and BusyBox read it alike; extended regular expressions
## with POSIX classes, with LC_ALL=C.
s|/+$||
/[^[:graph:]]|["\\]/d
\%^([Hh][Tt][Tt][Pp][Ss]://([^][/?#@:]+|\[[^][/?#@]+\])|[Hh][Tt][Tt][Pp]://([Ll][Oo][Cc][Aa][Ll][Hh][Oo][Ss][Tt]|127(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}|\[::1\]))(:([0-9]{0,4}|[0-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5]))?(/[^?#]*)?$%p
