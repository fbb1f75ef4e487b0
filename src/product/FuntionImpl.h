// Small probes of the host, for the start-up's analytics labels and its first-run flag.
#pragma once

#include <windows.h>

#include <string>

namespace FuntionImpl {

// "Windows 10", "Windows 7", ...; "Error" for an unknown major version; empty when the
// version cannot be read.
std::string GetSystemName();

// True when this 32-bit process runs under 64-bit Windows.
bool IsWow64();

// The user-interface language as "Language_Country", e.g. "English_United States".
std::string GetSystemLanguage();

// Empty when the key or value cannot be read (a value of more than 260 bytes included).
std::wstring ReadRegString(HKEY root, const std::wstring& subKey, const std::wstring& valueName);

// Creates the key when needed and writes REG_SZ without a terminating zero.
bool WriteRegString(HKEY root, const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text);

}  // namespace FuntionImpl
