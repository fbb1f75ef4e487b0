#include "startup/CommandLine.h"

#include <cwctype>
#include <vector>

#include "install/Localisation.h"

namespace startup {

namespace {

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Blanks separate arguments except inside double quotes; the quotes themselves are dropped.
std::vector<std::wstring> SplitArguments(const std::wstring& line) {
  std::vector<std::wstring> args;
  std::wstring current;
  bool inQuotes = false;
  bool any = false;
  for (wchar_t c : line) {
    if (c == L'"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == L' ' || c == L'\t') && !inQuotes) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

// A drive letter with its root (C:\ or C:/) or a network share (\\server\share). A folder
// relative to the current one, or to the current drive (C:Apps, \Apps), would install
// wherever the run happens to start.
bool IsAbsoluteFolder(const std::wstring& path) {
  const auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && slash(path[2])) return true;
  return path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
}

}  // namespace

bool IsDebugSwitch(const std::wstring& commandLine) { return commandLine == L"debug"; }

ParsedCommandLine ParseCommandLine(const std::wstring& commandLine) {
  ParsedCommandLine parsed;
  const std::vector<std::wstring> args = SplitArguments(commandLine);
  if (args.empty() || Lower(args[0]) != L"/quiet") return parsed;
  parsed.quiet = true;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    const size_t eq = arg.find(L'=');
    const std::wstring name = Lower(arg.substr(0, eq));
    const std::wstring value = eq == std::wstring::npos ? std::wstring() : arg.substr(eq + 1);
    std::wstring* target = nullptr;
    if (name == L"/dir") target = &parsed.options.installDir;
    if (name == L"/lang") target = &parsed.options.language;
    if (name == L"/log") target = &parsed.options.logFile;
    if (!target || eq == std::wstring::npos || value.empty()) {
      parsed.error = L"unknown or empty argument: " + arg;
      return parsed;
    }
    if (!target->empty()) {
      parsed.error = L"given twice: " + name;
      return parsed;
    }
    *target = value;
  }
  if (!parsed.options.installDir.empty() && !IsAbsoluteFolder(parsed.options.installDir)) {
    parsed.error = L"not an absolute folder: " + parsed.options.installDir;
    return parsed;
  }
  if (!parsed.options.language.empty() && !LanguageIndexForCode(parsed.options.language)) {
    parsed.error = L"unknown language code: " + parsed.options.language;
  }
  return parsed;
}

std::optional<int> LanguageIndexForCode(const std::wstring& code) {
  const std::wstring lower = Lower(code);
  // The codes are the product installer's /LANG= codes of the one language table.
  for (int i = 0; i < uilang::kLanguageCount; ++i) {
    if (lower == uilang::LanguageAt(i)->installerCode) return i;
  }
  return std::nullopt;
}

}  // namespace startup
