#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The %q form of `s`: double quotes around it, `"` and `\` escaped with a
// backslash, control characters written as \a \b \f \n \r \t \v or as \x and
// two hex digits, bytes that are not valid UTF-8 as \x and two hex digits,
// other non-printable characters as \u and four (or \U and eight) hex digits;
// printable characters of any script stay as they are.
std::string quoteGo(std::string_view s);

// The shell quoting below holds in every locale bash may run in: UTF-8 as
// well as the double-byte GBK, GB18030, Big5 and Shift-JIS, where a byte of
// 0x40 or more that follows a non-ASCII byte is read as the second half of
// one character, and in GB18030 a non-ASCII byte and a digit take the next
// byte along, whatever it is. A backslash or quote there would be swallowed,
// and the character it was meant to escape or the text it was meant to end
// would act. So any text holding a non-ASCII byte goes between single
// quotes, a digit after a non-ASCII byte is set apart by an empty '' pair,
// and no backslash ever follows a non-ASCII byte. A bash word cannot hold a
// NUL byte: NUL bytes of the text are left out, and bash reads back the
// text without them.

// `s` for splicing into a bash double-quoted string ("...TEXT..."), where
// bash reads it back as exactly `s`, whatever byte of the caller's text
// comes before it. ASCII text gets a backslash before `"`, `\`, `$` and the
// backtick, with an empty "" pair in front when it begins with one of them
// or with a digit; text holding a non-ASCII byte leaves the caller's double
// quotes for a single-quoted stretch and returns into them ("'TEXT'", a
// single quote inside written as '\''). ASCII text that neither holds those
// four characters nor begins with a digit comes out unchanged. The caller's
// string must be an ordinary double-quoted word, not a here-document or a
// [[ ]] pattern.
std::string escapeDoubleQuoted(std::string_view s);

// A bash word that bash always reads back as exactly `s`, and that may follow
// any byte. ASCII text: printable text without `!` goes between double
// quotes, `"`, `\`, `$` and backticks with a backslash (for ordinary text the
// same as quoteGo(s)); ASCII text holding control characters or `!` is
// written in bash's $'...' form with \xHH escapes, which bash 3.2 reads too.
// Text holding a non-ASCII byte goes between single quotes (a single quote
// inside as '\'', '' between a non-ASCII byte and a digit), with runs of
// control characters between them as $'\xHH'.
std::string quoteShell(std::string_view s);

// `s` between single quotes, a bash word that bash reads back as exactly
// `s` (NUL bytes left out): a single quote inside is written as '\'', and a
// digit that follows a non-ASCII byte gets an empty '' pair in front. The
// form for a program of another language handed to its interpreter (`awk
// '...'`, `python3 -c '...'`), which reads every other byte as it stands.
std::string quoteSingle(std::string_view s);

}  // namespace orvane
