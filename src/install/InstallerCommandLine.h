// The product installer's command line, built from plain values: its language code, its log
// name and the line itself. install/InstallerProcess.h starts the installer with it.
#pragma once

#include <cstddef>
#include <string>

namespace installrules {

// The product installer's language code of a display language.
std::wstring LanguageCode(int languageIndex, int downloaderId);

// "<name>_Setup_YYYYMMDDhhmmss.log"
struct LocalTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
std::wstring InstallerLogName(const std::wstring& softwareName, const LocalTimeParts& t);

// The longest command line CreateProcessW accepts, terminating zero included.
constexpr size_t kMaxCommandLine = 32767;

struct CommandLine {
  bool ok = false;
  std::wstring text;  // complete when ok; empty otherwise
};
// The product installer's command line. Its own path comes first, quoted, because the
// installer's runtime takes the first token as its program name. The log goes into
// logFolder (ending with a backslash; the run's work folder); empty: no log switch. A line
// that would not fit is refused, never cut.
CommandLine BuildInstallerCommandLine(const std::wstring& installerPath, const std::wstring& installDir,
                                      const std::wstring& languageCode, const std::wstring& logFolder,
                                      const std::wstring& logName);

}  // namespace installrules
