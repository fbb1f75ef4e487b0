// Folders that only administrators can change, for an elevated process that writes, deletes
// and runs files in them: made by us with an explicit, protected DACL (SYSTEM and
// Administrators full control, nothing inherited), or, when one exists, used only when its
// owner and DACL leave it to administrators and no component of its path is a reparse point
// (junction, symbolic link). What fails is left exactly as it is (it may be another product's
// data, or a link whose target we must not touch) and a fresh folder of ours is made
// elsewhere. Nothing is ever followed, moved or re-permissioned.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win/UniqueHandle.h"

namespace qv::platform::win {

// %ProgramData% from the known-folder API, without a trailing backslash; empty on failure.
std::wstring ProgramDataFolder();

// The descriptor a folder of ours is made with: owner Administrators, DACL protected, SYSTEM
// and Administrators full control, inherited by files and folders inside.
LocalSecurityDescriptor AdminOnlySecurity();

// How strictly an existing folder is judged.
enum class FolderRule {
  // The work folder: owned by SYSTEM or Administrators, and only they hold any access.
  OnlyAdministrators,
  // The work folder's parent: owned by SYSTEM, Administrators or TrustedInstaller, and
  // nobody else may add, delete, rename or re-permission anything in it. Others may read it.
  OnlyAdministratorsChange,
  // A folder further up (the program-data folder): the same owners, and nobody else may
  // delete, rename or re-permission it or what lies in it; others may add their own folders.
  AdministratorsControl,
};

// Whether a folder's security descriptor passes the rule. `alsoTrusted` is one more account
// that counts as SYSTEM does (null: none; see TrustedOwnAccount). On refusal `reason` says why.
bool FolderSecurityPasses(PSECURITY_DESCRIPTOR sd, PSID alsoTrusted, FolderRule rule, std::string* reason);

// The account (user SID) of this process's token, owned by the returned buffer.
std::vector<BYTE> CurrentUserSid();

// Whether this process's own account may own our folders: only when it is SYSTEM, or when
// the system shows its own Windows folder as owned by this account (it keeps no owners of
// files at all, so an owner tells nothing there). An administrator's elevated process shares
// its account with every unelevated program of that user, so it never counts by itself.
bool OwnAccountCounts(PSID account, PSID windowsFolderOwner);

// This process's account when OwnAccountCounts holds for it, else empty.
std::vector<BYTE> TrustedOwnAccount();

struct SecureFolderResult {
  bool ok = false;
  std::wstring folder;              // the folder to use, without a trailing backslash
  bool elsewhere = false;           // the usual place could not be used: a fresh one of this run
  std::vector<std::string> notes;   // what was refused and left alone on the way (UTF-8), for the log
  std::string problem;              // why it failed (UTF-8)
  DWORD error = 0;                  // system error of the failure, when there was one
  // Held open without delete sharing while the caller keeps the result: the folder cannot be
  // renamed or replaced under it in that time.
  UniqueHandle handle;
};

// The folder root\parent\name. root must exist, pass AdministratorsControl and hold no
// reparse point on its path (it is never made here). root\parent is used when it passes
// OnlyAdministratorsChange and made when missing; root\parent\name likewise by
// OnlyAdministrators. When either is something else (someone's folder, a file, a link),
// it is left as it is and the run uses "<parent>.<32 random hex digits>\<name>" in root
// instead: one an earlier run made there when it passes (only an administrator can have made
// such a one), else a fresh one, which nobody can have made before: nothing anyone leaves
// behind stops the run. `previous`, a folder an earlier call of this run returned, is used
// again while it still passes.
SecureFolderResult PrepareSecureFolder(const std::wstring& root, const std::wstring& parent, const std::wstring& name,
                                       const std::wstring& previous = {});

// The same judgement without making anything: true when root\names... all exist and each
// would be used as it is (the last by OnlyAdministrators, those before it by
// OnlyAdministratorsChange).
bool IsSecureFolder(const std::wstring& root, const std::vector<std::wstring>& names);

// Whether some component of `path` (a full path, drive root first) is a reparse point, or
// cannot be examined. `which` receives the first such component.
bool PathHasReparsePoint(const std::wstring& path, std::wstring* which);

}  // namespace qv::platform::win
