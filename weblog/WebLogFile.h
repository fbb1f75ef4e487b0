// The reporting library's own files, in the folder WebLogSettings names (the installer's work
// folder): its log ".log" in a folder "Logs" there, and the cookie jar "cloud".
#pragma once

#include <string>

namespace weblog {

// Appends "[year/month/day-hour:minute:second] " and the formatted message (which carries its
// own line end) to folder\Logs\.log, making "Logs" when it is missing. An empty folder:
// nothing is written.
void WriteLog(const std::wstring& folder, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The whole text of folder\name, empty when there is none; and writing it anew (through a
// temporary file and a rename). Names in any script work.
std::string ReadFolderFile(const std::wstring& folder, const wchar_t* name);
bool WriteFolderFile(const std::wstring& folder, const wchar_t* name, const std::string& text);

}  // namespace weblog
