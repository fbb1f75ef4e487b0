// A stand-in for the product installer in tests. It reads its raw command line the way the
// product installer's runtime does, installs the stand-in Start.exe (its resource 1) into
// /DIR, writes what it understood (and the folder it was started in) to the /LOG file, and
// ends after the delay and with the
// exit code the test gives it:
//   QV_STANDIN_DELAY_MS      milliseconds to run before ending (default 0)
//   QV_STANDIN_RELEASE_FILE  a file whose appearance ends the delay early
//   QV_STANDIN_EXIT_CODE     exit code (default 0)
#include <windows.h>
#include <shlobj.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/Utf8.h"

namespace {

// Blanks and tabs separate tokens; a double quote toggles quoting and is dropped; a
// backslash is an ordinary character.
std::vector<std::wstring> splitCommandLine(const wchar_t* line) {
  std::vector<std::wstring> tokens;
  const wchar_t* p = line;
  for (;;) {
    while (*p == L' ' || *p == L'\t') ++p;
    if (*p == L'\0') break;
    std::wstring token;
    bool quoted = false;
    while (*p != L'\0' && (quoted || (*p != L' ' && *p != L'\t'))) {
      if (*p == L'"') {
        quoted = !quoted;
      } else {
        token += *p;
      }
      ++p;
    }
    tokens.push_back(token);
  }
  return tokens;
}

bool startsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  const size_t n = std::wcslen(prefix);
  return text.size() >= n && _wcsnicmp(text.c_str(), prefix, n) == 0;
}

std::wstring env(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return (n > 0 && n < 1024) ? std::wstring(value, n) : std::wstring();
}

void writeUtf8Line(HANDLE file, const std::wstring& line) {
  const std::string out = qv::platform::toUtf8(line + L"\r\n");
  DWORD written = 0;
  WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

bool installStart(const std::wstring& dir) {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!res) return false;
  HGLOBAL loaded = LoadResource(nullptr, res);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(nullptr, res);
  if (!data || size == 0) return false;
  std::wstring folder = dir;
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  HANDLE out = CreateFileW((folder + L"\\Start.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(out, data, size, &written, nullptr) && written == size;
  CloseHandle(out);
  return ok;
}

}  // namespace

int wmain() {
  const wchar_t* raw = GetCommandLineW();
  std::vector<std::wstring> tokens = splitCommandLine(raw);
  bool silent = false, noRestart = false, noStartPrompt = false;
  std::wstring dir, lang, log;
  // The first token is the program's name.
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::wstring& t = tokens[i];
    if (_wcsicmp(t.c_str(), L"/VERYSILENT") == 0) silent = true;
    else if (_wcsicmp(t.c_str(), L"/NORESTART") == 0) noRestart = true;
    else if (_wcsicmp(t.c_str(), L"/SP-") == 0) noStartPrompt = true;
    else if (startsWithNoCase(t, L"/DIR=")) dir = t.substr(5);
    else if (startsWithNoCase(t, L"/LANG=")) lang = t.substr(6);
    else if (startsWithNoCase(t, L"/LOG=")) log = t.substr(5);
  }

  HANDLE logFile = INVALID_HANDLE_VALUE;
  if (!log.empty()) {
    logFile = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
  }
  auto note = [&](const std::wstring& line) {
    if (logFile != INVALID_HANDLE_VALUE) writeUtf8Line(logFile, line);
  };
  note(L"CommandLine: " + std::wstring(raw));
  note(L"Program: " + (tokens.empty() ? std::wstring() : tokens[0]));
  note(std::wstring(L"Silent: ") + (silent ? L"1" : L"0"));
  note(std::wstring(L"NoRestart: ") + (noRestart ? L"1" : L"0"));
  note(std::wstring(L"NoStartPrompt: ") + (noStartPrompt ? L"1" : L"0"));
  note(L"Dir: " + dir);
  note(L"Lang: " + lang);
  wchar_t cwd[MAX_PATH] = {};
  const DWORD cwdLength = GetCurrentDirectoryW(MAX_PATH, cwd);
  note(L"Cwd: " + std::wstring(cwd, cwdLength < MAX_PATH ? cwdLength : 0));

  int code = 0;
  if (!silent) {
    // The real installer would show its wizard here and wait for a user who never sees it.
    note(L"Result: wizard");
    code = 2;
  } else if (dir.empty() || !installStart(dir)) {
    note(L"Result: cannot install");
    code = 3;
  } else {
    note(L"Result: installed");
  }

  const std::wstring delay = env(L"QV_STANDIN_DELAY_MS");
  const std::wstring release = env(L"QV_STANDIN_RELEASE_FILE");
  const DWORD start = GetTickCount();
  const DWORD wait = delay.empty() ? 0 : static_cast<DWORD>(_wtol(delay.c_str()));
  while (GetTickCount() - start < wait) {
    if (!release.empty() && GetFileAttributesW(release.c_str()) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(50);
  }
  const std::wstring exitCode = env(L"QV_STANDIN_EXIT_CODE");
  if (code == 0 && !exitCode.empty()) code = _wtoi(exitCode.c_str());
  note(L"ExitCode: " + std::to_wstring(code));
  if (logFile != INVALID_HANDLE_VALUE) CloseHandle(logFile);
  return code;
}
