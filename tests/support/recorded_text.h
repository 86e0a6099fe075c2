#pragma once

#include <string>

// Texts the wizard writes, compared with a record of them kept in
// tests/fixtures/recorded/: the scripts and bodies, whose every byte is
// what bash, the tools and the user see.
namespace orvane::testing {

// `text` with each address and path of the built-in settings (and `home`,
// when given) written as its name, "<homebrewPrefixes[0]>" say, so that one
// record holds for the sandbox's settings and the production ones. Longer
// values are named first, so a value that begins another is not named
// inside it.
std::string withSettingNames(std::string text, const std::string& home = {});

// Expects withSettingNames(text, home) to equal the file `record`. On a
// difference, writes what it got to `written` and names both files, so
// that a change meant to be made is recorded with cp.
void expectSameAsRecord(const std::string& record, const std::string& written, const std::string& text,
                        const std::string& home = {});

#if defined(ORVANE_SOURCE_DIR) && defined(ORVANE_BINARY_DIR)
// expectSameAsRecord with tests/fixtures/recorded/<name>, what it got
// written to <build>/recorded/<name>.
inline void expectRecorded(const std::string& name, const std::string& text, const std::string& home = {}) {
  expectSameAsRecord(ORVANE_SOURCE_DIR "/tests/fixtures/recorded/" + name, ORVANE_BINARY_DIR "/recorded/" + name, text,
                     home);
}
#endif

}  // namespace orvane::testing
