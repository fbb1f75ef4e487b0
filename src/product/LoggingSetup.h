// Where a run keeps its files, and the log file among them.
#pragma once

#include <string>

class CConfigure;

// The work folder of the record's download: the program-data folder, the maker folder, the
// base name (not made here; the folder actually used can differ, see PrepareWorkFolder).
std::wstring GetWorkFolder(const CConfigure& record);

// Makes the work folder, or checks the one there, so that only administrators can change
// it (platform/win/SecureFolder.h). When the maker folder or the work folder there is not
// ours (another product's data, a prepared folder, a link), it is left exactly as it is and a
// fresh folder of this run is used instead. `previous`, the folder an earlier call of this run
// gave, is kept while it still passes. True with the folder, ending with a backslash; what was
// refused on the way and where the folder is are logged. The window and the unattended run
// both find it here.
bool PrepareWorkFolder(const CConfigure& record, std::wstring& folder, const std::wstring& previous = {});

// The installer's file name inside the work folder.
std::wstring GetInstallerFileName(const CConfigure& record);

// With a loaded record: prepares the work folder and writes the log of logger "default" to
// "<work folder>\<installer file name>.log" too (besides standard output), through a wide
// path so that any folder name works, in UTF-8; appends the record's service trace to
// "QV_GetDownloaderInfo.log" beside it. Returns the log path, or empty (logging unchanged,
// no trace written) when the record is not loaded or the work folder cannot be had; the
// work folder it used (ending with a backslash) in `workFolder` when given.
std::wstring configureLogging(const CConfigure& record, std::wstring* workFolder = nullptr);

// Lets go of the log file (it stays configured; nothing more is written to it).
void closeLogFile();
