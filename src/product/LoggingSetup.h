// The run's log: written to a file in the work folder (product/WorkFolder.h).
#pragma once

#include <string>

class CConfigure;

// With a loaded record: prepares the work folder and writes the log of logger "default" to
// "<work folder>\<installer file name>.log" too (besides standard output), through a wide
// path so that any folder name works, in UTF-8; appends the record's service trace to
// "QV_GetDownloaderInfo.log" beside it. Returns the log path, or empty (logging unchanged,
// no trace written) when the record is not loaded or the work folder cannot be had; the
// work folder it used (ending with a backslash) in `workFolder` when given.
std::wstring configureLogging(const CConfigure& record, std::wstring* workFolder = nullptr);

// Lets go of the log file (it stays configured; nothing more is written to it).
void closeLogFile();
