#include "install/InstallerCommandLine.h"

#include <cstdio>

#include "product/ProductRules.h"

namespace installrules {

std::wstring LanguageCode(int languageIndex, int downloaderId) {
  static const wchar_t* const kCodes[] = {L"en", L"ja", L"zhcn", L"es", L"de", L"fr", L"ru", L"pt",
                                          L"ar", L"it", L"zhtw", L"ko", L"nl", L"id", L"tr"};
  if (languageIndex < 0 || languageIndex >= 15) return L"en";
  if (languageIndex == 1) {
    return UsesDrSubfolder(downloaderId) ? L"jp" : L"ja";
  }
  return kCodes[languageIndex];
}

std::wstring InstallerLogName(const std::wstring& softwareName, const LocalTimeParts& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "_Setup_%.4d%.2d%.2d%.2d%.2d%.2d.log", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return softwareName + std::wstring(stamp, stamp + std::char_traits<char>::length(stamp));
}

CommandLine BuildInstallerCommandLine(const std::wstring& installerPath, const std::wstring& installDir,
                                      const std::wstring& languageCode, const std::wstring& logFolder,
                                      const std::wstring& logName) {
  CommandLine out;
  // A double quote inside a path would end the quoting early; Windows paths cannot hold one.
  if (installerPath.find(L'"') != std::wstring::npos || installDir.find(L'"') != std::wstring::npos ||
      logFolder.find(L'"') != std::wstring::npos || logName.find(L'"') != std::wstring::npos)
    return out;
  // A backslash right before the closing quote reads as an escaped quote to argv-style
  // parsers, so the folder ends without one; a drive's root keeps its meaning as "X:\.".
  std::wstring dir = installDir;
  while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  if (dir.size() == 2 && dir[1] == L':') dir += L"\\.";
  std::wstring line = L"\"" + installerPath + L"\"";
  line += L" /VERYSILENT /SP- /NORESTART /DIR=\"" + dir + L"\" /LANG=" + languageCode;
  if (!logFolder.empty()) line += L" /LOG=\"" + logFolder + logName + L"\"";
  if (line.size() + 1 > kMaxCommandLine) return out;
  out.ok = true;
  out.text = std::move(line);
  return out;
}

}  // namespace installrules
