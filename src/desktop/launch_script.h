#pragma once

#include "error.h"

// start-orvane.sh, the script both launchers run.
namespace orvane {

// Writes start-orvane.sh in the agent home (mode 0755), replacing any earlier
// one the same way as writeConfig. When the agent's own dashboard already
// answers on its port (http://localhost:<OrvanePort>/, asked for at most a
// second: a success whose page names "Orvane dashboard", as the agent's
// dashboard and the sign-in page of its dashboard_auth gate do), the script
// says "Orvane 已在运行，正在打开浏览器…", opens that page with `open` and ends
// with status 0, starting no second agent; any other answer there starts
// the agent. Otherwise it refreshes the base URL in config.yaml from the
// remote api.json (the locations of apiCheckURLs, in order), reading each
// document as the wizard does (with the agent's own Python; nothing is
// refreshed without it) and taking only a value that acceptedBaseURL would
// take; it rewrites only the base_url of the custom_providers entry named
// tessaroon, and nothing when there is none, or when a value of the file
// spans lines and the entry cannot be told for sure. A config.yaml that is
// a link stays one: the file at the end of the chain is rewritten in its
// own folder, if the links and that file are the user's own. The rewrite
// goes through one temporary file beside that file (".<name>.refresh"),
// removed on a hang-up or an interruption and at every start. Then it
// prints four lines of advice and runs `orvane dashboard`. It needs no more
// than a POSIX shell (macOS runs it with bash 3.2) and POSIX tools.
// The agent home is not created here. Error: the file system's own (or,
// were its template faulty, what fillScriptTemplate finds).
Status writeLaunchScript();

}  // namespace orvane
