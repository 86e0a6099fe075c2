#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "error.h"

// Scripts of another language kept as templates: the text of a file, with
// named slots where the wizard puts values of its own (paths, addresses,
// the programs of other languages a script hands to its interpreter).
namespace orvane {

// How a value is written where its slot stands; each form is one of the
// shell quotings of quote.h, so that bash reads back the value as it is.
enum class SlotQuoting {
  // A whole bash word (quoteShell).
  word,
  // Inside a double-quoted bash word of the template (escapeDoubleQuoted).
  inDoubleQuotes,
  // A program handed to its interpreter as one bash word (quoteSingle).
  program,
  // Each line of the value as one expression of its own, `-e WORD` with
  // WORD as for `program`, one space between them: how sed takes a script
  // of several expressions on its command line.
  expressions,
  // A file's text, as the here-document of the command before the slot:
  // <<'DELIMITER', a line feed, the value (with a line feed at its end when
  // it lacks one) and DELIMITER, which is ORVANE_ and the slot's name in
  // capitals. Nothing in the value is expanded; a value holding a line
  // that is DELIMITER is an error.
  hereDocument,
};

struct ScriptSlot {
  std::string_view name;
  std::string_view value;
  SlotQuoting quoting;
};

// `templ` with every slot {{name}} (a lower-case letter, then lower-case
// letters, digits and _) replaced by the value of the slot of that name in
// `slots`, written as its quoting says; every other byte is kept as it
// stands. A template is a file of the wizard's own, so a fault in it is an
// error, and nothing is filled: a "{{" that does not begin a slot, a slot
// that no value fills, a value whose slot the template does not hold, two
// values of one name, a here-document that its value would end.
Result<std::string> fillScriptTemplate(std::string_view templ, std::initializer_list<ScriptSlot> slots);

}  // namespace orvane
