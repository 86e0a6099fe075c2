#pragma once

#include <string_view>

// The files the launch script is made of, each the text of a file beside
// this header (less its lines of notes, "##"), compiled in when the wizard
// is built; the files say what they do.
namespace orvane::scripts {

// launch_script.sh: the script itself, a template whose slots
// writeLaunchScript fills. UTF-8: its comments and messages are Chinese.
std::string_view launchScriptTemplate();

// api_base_reader.py: the Python program that reads an api.json body.
std::string_view apiBaseReader();

// api_base_url.sed: the sed expressions, one a line, that keep a base URL
// only where the wizard would take it.
std::string_view apiBaseURLRule();

// provider_base_url_line.awk: the awk program that finds the line of our
// provider's base_url in config.yaml.
std::string_view providerBaseURLLine();

}  // namespace orvane::scripts
