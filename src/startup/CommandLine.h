// What the installer's command line asks for. The switch "debug" is the whole command line,
// compared exactly; an unattended run starts with "/quiet" and takes a few named values.
#pragma once

#include <optional>
#include <string>

namespace startup {

// True only for the exact text "debug" (no other case, no blanks, nothing after it).
bool IsDebugSwitch(const std::wstring& commandLine);

struct QuietOptions {
  std::wstring installDir;  // /dir=FOLDER (absolute), empty: the default folder
  std::wstring language;    // /lang=CODE, empty: the language the window would start in
  std::wstring logFile;     // /log=FILE, empty: the run's own log in its work folder
};

struct ParsedCommandLine {
  bool quiet = false;
  QuietOptions options;
  std::wstring error;  // set when "/quiet" came with something it does not understand
};

// Splits the command line (without the program name) into arguments, honouring double quotes
// around a whole argument or a value ("/dir=C:\Program Files\Krovlin" in quotes).
// Only a command line whose first argument is "/quiet" (any case) is an unattended run. It
// refuses an unknown or empty option, one given twice and a /dir that is not absolute.
ParsedCommandLine ParseCommandLine(const std::wstring& commandLine);

// The display-language index (0..14) for an installer language code such as "de" or "zhcn"
// (any case); nothing for an unknown code.
std::optional<int> LanguageIndexForCode(const std::wstring& code);

}  // namespace startup
