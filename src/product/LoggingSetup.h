// Where a run keeps its files, and the log file among them.
#pragma once

#include <string>

class CConfigure;

// The long form of the user's temporary folder, ending with a backslash; empty on failure.
std::wstring TempFolderLong();

// The work folder of the record's download (not created here).
std::wstring GetWorkFolder(const CConfigure& record);

// The installer's file name inside the work folder.
std::wstring GetInstallerFileName(const CConfigure& record);

// With a loaded record: creates the work folder and points logger "default" at
// "<work folder>\<installer file name>.log" (besides standard output). Returns the log path,
// or empty (logging unchanged) when the record is not loaded.
std::wstring configureLogging(const CConfigure& record);
