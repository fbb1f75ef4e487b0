// The checks' rules as plain functions, apart from the registry and file-system calls that
// feed them (install/PreInstallChecksWin.h): the restart-pending renames and the final install
// folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace installrules {

// One entry of "PendingFileRenameOperations": the file Windows moves at its next start and
// where to. An empty target is a pending delete.
struct PendingRename {
  std::wstring from, to;
  bool operator==(const PendingRename& o) const { return from == o.from && to == o.to; }
};
// The whole list of pairs of the value's raw bytes (only the returned length is read). The
// list ends at an empty source name, as Windows reads it; an empty target does not end it.
std::vector<PendingRename> PendingRenames(const wchar_t* data, size_t returnedBytes);
// Whether a source or target of the pending operations lies inside folder (letter case
// ignored, the "\??\" prefix and a target's "!" stripped).
bool HasPendingRenameIn(const std::vector<PendingRename>& pending, const std::wstring& folder);
// The first free folder name: folder, then "folder 1", "folder 2", ... (bounded).
std::wstring FirstFolderWithoutPendingRenames(const std::vector<PendingRename>& pending, const std::wstring& folder);
// The final install folder: folder plus "\<product>" unless the folder already names it.
std::wstring FinalInstallFolder(const std::wstring& folder, const std::wstring& productName);

}  // namespace installrules
