// Where a run keeps its files, and the log file among them.
#pragma once

#include <string>

class CConfigure;

// The work folder of the record's download: the program-data folder, the maker folder, the
// base name (not made here; the folder actually used can differ, see PrepareWorkFolder).
std::wstring GetWorkFolder(const CConfigure& record);

// Makes the work folder, or checks the one there, so that only administrators can change
// it (platform/win/SecureFolder.h: a prepared folder, junction or link is renamed aside or a
// fresh name is used, never followed). True with the folder, ending with a backslash; what
// was refused on the way is logged. The window and the unattended run both find it here.
bool PrepareWorkFolder(const CConfigure& record, std::wstring& folder);

// The installer's file name inside the work folder.
std::wstring GetInstallerFileName(const CConfigure& record);

// With a loaded record: prepares the work folder and writes the log of logger "default" to
// "<work folder>\<installer file name>.log" too (besides standard output), through a wide
// path so that any folder name works, in UTF-8; appends the record's service trace to
// "QV_GetDownloaderInfo.log" beside it. Returns the log path, or empty (logging unchanged,
// no trace written) when the record is not loaded or the work folder cannot be had.
std::wstring configureLogging(const CConfigure& record);

// Lets go of the log file (it stays configured; nothing more is written to it).
void closeLogFile();
