// Where a run keeps its files: the work folder of the record's download, made and secured
// here, and the installer's file name in it (the names themselves: product/WorkFiles.h).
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
