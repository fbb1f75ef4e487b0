// Folders that only administrators can change, for an elevated process that writes, deletes
// and runs files in them: made by us with an explicit, protected DACL (SYSTEM and
// Administrators full control, nothing inherited), or, when one exists, used only when its
// owner and DACL leave it to administrators and no component of its path is a reparse point
// (junction, symbolic link). A prepared folder is renamed aside, a link is left as it is; then,
// or when the rename fails, a fresh name is taken. Nothing is ever followed.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win/UniqueHandle.h"

namespace qv::platform::win {

// Memory the security functions hand out with LocalAlloc.
struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};
using LocalSecurityDescriptor = std::unique_ptr<void, LocalFreer>;

// %ProgramData% from the known-folder API, without a trailing backslash; empty on failure.
std::wstring ProgramDataFolder();

// The descriptor a folder of ours is made with: owner Administrators, DACL protected, SYSTEM
// and Administrators full control, inherited by files and folders inside.
LocalSecurityDescriptor AdminOnlySecurity();

// How strictly an existing folder is judged.
enum class FolderRule {
  // Only SYSTEM, Administrators and the account this process runs as hold any access.
  OnlyAdministrators,
  // A parent of such a folder (the maker's folder, which the product's own installer may
  // make): owned by SYSTEM, Administrators, TrustedInstaller or this account, and nobody
  // else may delete, rename or re-permission it or what lies in it. Others may read it.
  AdministratorsControl,
};

// Whether a folder's security descriptor passes the rule; `self` is the account this process
// runs as (null: none besides SYSTEM and Administrators). On refusal `reason` says why.
bool FolderSecurityPasses(PSECURITY_DESCRIPTOR sd, PSID self, FolderRule rule, std::string* reason);

// The account (user SID) of this process's token, owned by the returned buffer.
std::vector<BYTE> CurrentUserSid();

struct SecureFolderResult {
  bool ok = false;
  std::wstring folder;              // the folder to use, without a trailing backslash
  std::vector<std::string> notes;   // what was refused or renamed on the way (UTF-8), for the log
  std::string problem;              // why it failed (UTF-8)
  DWORD error = 0;                  // system error of the failure, when there was one
  // Held open without delete sharing while the caller keeps the result: the folder cannot be
  // renamed or replaced under it in that time.
  UniqueHandle handle;
};

// root must exist and hold no reparse point on its path (it is never made here); each name in
// `names` is one folder below the previous, the last judged by OnlyAdministrators, those
// before it by AdministratorsControl. A folder (or file) that fails is renamed aside to
// "<name>.refused-<n>" and the name made afresh; a link that fails is left alone (renaming
// it could move what it leads to on some systems). When the name cannot be had,
// "<name>.<n>" (n from 1 to 9) is tried by the same rules.
SecureFolderResult PrepareSecureFolder(const std::wstring& root, const std::vector<std::wstring>& names);

// The same judgement without making or renaming anything: true when root\names... all exist
// and each would be used as it is.
bool IsSecureFolder(const std::wstring& root, const std::vector<std::wstring>& names);

// Whether some component of `path` (a full path, drive root first) is a reparse point, or
// cannot be examined. `which` receives the first such component.
bool PathHasReparsePoint(const std::wstring& path, std::wstring* which);

}  // namespace qv::platform::win
