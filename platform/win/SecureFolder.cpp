#include "platform/win/SecureFolder.h"

#include <aclapi.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>

#include "platform/Utf8.h"

namespace qv::platform::win {

namespace {

constexpr wchar_t kAdminOnlySddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr wchar_t kAdminOnlyDaclSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// Fresh names tried for a folder of this run, should one be taken already.
constexpr int kFreshAttempts = 4;
// Names looked at when searching for a folder an earlier run made beside the usual place:
// anyone may add names there, and they must not make the search long.
constexpr int kEarlierNamesLooked = 64;
constexpr size_t kSuffixLength = 32;

// Rights with which someone else could delete, rename or re-permission a folder or its content.
constexpr ACCESS_MASK kControlRights = DELETE | WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_ALL;
// Rights that only read a folder (list, attributes, permissions, traverse).
constexpr ACCESS_MASK kReadRights = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE | GENERIC_READ | GENERIC_EXECUTE;

bool sidIs(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

bool isTrustedInstaller(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return false;
  std::unique_ptr<void, LocalFreer> owned(text);
  return std::wstring(text) == L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
}

bool isTrusted(PSID sid, PSID alsoTrusted, FolderRule rule) {
  if (sidIs(sid, WinLocalSystemSid) || sidIs(sid, WinBuiltinAdministratorsSid)) return true;
  if (alsoTrusted && EqualSid(sid, alsoTrusted)) return true;
  return rule != FolderRule::OnlyAdministrators && isTrustedInstaller(sid);
}

std::string sidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "?";
  std::unique_ptr<void, LocalFreer> owned(text);
  return toUtf8(text);
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Opens the folder itself (a link is opened, not followed), shared for reading and writing
// but not for deleting: while the handle lives the folder keeps its name.
UniqueHandle openFolder(const std::wstring& path) {
  return UniqueHandle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Judges an existing folder; on success hands back its open handle.
bool judgeExisting(const std::wstring& path, FolderRule rule, PSID trusted, UniqueHandle& handle, std::string* reason) {
  // By name first: some systems mark a symbolic link only there.
  const DWORD byName = GetFileAttributesW(path.c_str());
  if (byName == INVALID_FILE_ATTRIBUTES) {
    *reason = "cannot be examined (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  if (byName & FILE_ATTRIBUTE_REPARSE_POINT) {
    *reason = "is a junction or symbolic link";
    return false;
  }
  UniqueHandle h = openFolder(path);
  if (!h) {
    *reason = "cannot be opened (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    *reason = "cannot be examined (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *reason = "is a junction or symbolic link";
    return false;
  }
  if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *reason = "is not a folder";
    return false;
  }
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD rc = GetSecurityInfo(h.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, nullptr, nullptr, &sd);
  if (rc != ERROR_SUCCESS) {
    *reason = "its security cannot be read (error " + std::to_string(rc) + ")";
    return false;
  }
  LocalSecurityDescriptor owned(sd);
  if (!FolderSecurityPasses(sd, trusted, rule, reason)) return false;
  handle = std::move(h);
  return true;
}

enum class Made { Created, Exists, Failed };

Made createAdminOnly(const std::wstring& path, DWORD* error) {
  LocalSecurityDescriptor sd = AdminOnlySecurity();
  if (!sd) {
    *error = GetLastError();
    return Made::Failed;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
  if (CreateDirectoryW(path.c_str(), &sa)) return Made::Created;
  DWORD e = GetLastError();
  if (e == ERROR_INVALID_OWNER) {
    // A token that may not name Administrators as owner: the DACL alone, owner by default.
    PSECURITY_DESCRIPTOR dacl = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnlyDaclSddl, SDDL_REVISION_1, &dacl, nullptr)) {
      LocalSecurityDescriptor ownedDacl(dacl);
      SECURITY_ATTRIBUTES plain{sizeof plain, dacl, FALSE};
      if (CreateDirectoryW(path.c_str(), &plain)) return Made::Created;
      e = GetLastError();
    }
  }
  if (e == ERROR_ALREADY_EXISTS) return Made::Exists;
  *error = e;
  return Made::Failed;
}

// A name no one can have made before us: the folder of a run whose usual place is taken.
std::wstring randomSuffix() {
  GUID g{};
  if (FAILED(CoCreateGuid(&g))) return {};
  wchar_t text[40];
  std::swprintf(text, 40, L"%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", static_cast<unsigned long>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

std::wstring parentOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool isSuffix(const std::wstring& text) {
  if (text.size() != kSuffixLength) return false;
  for (wchar_t c : text)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  return true;
}

struct FindCloser {
  void operator()(HANDLE h) const { FindClose(h); }
};

// A folder "<usual>.<suffix>\<name>" an earlier run made because the usual place was taken:
// only an administrator can have made one that passes, so it is used again (and a download
// it holds resumes). Empty when there is none.
std::wstring earlierFresh(const std::wstring& usual, const std::wstring& name, PSID trusted,
                          UniqueHandle& parentHandle, UniqueHandle& handle) {
  WIN32_FIND_DATAW data;
  std::unique_ptr<void, FindCloser> find(FindFirstFileW((usual + L".*").c_str(), &data));
  if (find.get() == INVALID_HANDLE_VALUE) {
    find.release();
    return {};
  }
  const std::wstring leaf = usual.substr(usual.find_last_of(L'\\') + 1) + L".";
  int looked = 0;
  do {
    const std::wstring found = data.cFileName;
    if (found.size() != leaf.size() + kSuffixLength || _wcsnicmp(found.c_str(), leaf.c_str(), leaf.size()) != 0 ||
        !isSuffix(found.substr(leaf.size())))
      continue;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    const std::wstring folder = parentOf(usual) + L"\\" + found;
    std::string reason;
    if (judgeExisting(folder, FolderRule::OnlyAdministratorsChange, trusted, parentHandle, &reason) &&
        judgeExisting(folder + L"\\" + name, FolderRule::OnlyAdministrators, trusted, handle, &reason))
      return folder + L"\\" + name;
  } while (++looked < kEarlierNamesLooked && FindNextFileW(find.get(), &data));
  parentHandle.reset();
  handle.reset();
  return {};
}

// Uses the folder at `path` when it passes `rule`, makes it when missing; anything else there
// is left as it is. Its handle in `handle`.
bool useOrMake(const std::wstring& path, FolderRule rule, PSID trusted, SecureFolderResult& out, UniqueHandle& handle) {
  DWORD error = 0;
  const Made made = exists(path) ? Made::Exists : createAdminOnly(path, &error);
  if (made == Made::Failed) {
    out.notes.push_back(toUtf8(path) + " cannot be made (error " + std::to_string(error) + ")");
    out.error = error;
    return false;
  }
  std::string reason;
  if (judgeExisting(path, rule, trusted, handle, &reason)) return true;
  out.notes.push_back(toUtf8(path) + " left as it is: " + reason);
  return false;
}

// Makes a folder that must not exist yet (a fresh name of ours) and checks it.
bool makeFresh(const std::wstring& path, FolderRule rule, PSID trusted, SecureFolderResult& out, UniqueHandle& handle) {
  DWORD error = 0;
  if (createAdminOnly(path, &error) != Made::Created) {
    out.notes.push_back(toUtf8(path) + " cannot be made (error " + std::to_string(error) + ")");
    if (error) out.error = error;
    return false;
  }
  std::string reason;
  if (judgeExisting(path, rule, trusted, handle, &reason)) return true;
  out.notes.push_back(toUtf8(path) + " made but refused: " + reason);
  return false;
}

}  // namespace

std::wstring ProgramDataFolder() {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DONT_VERIFY, nullptr, &path);
  struct TaskFreer {
    void operator()(wchar_t* p) const { CoTaskMemFree(p); }
  };
  std::unique_ptr<wchar_t, TaskFreer> owned(path);
  if (FAILED(hr) || !path) return {};
  std::wstring folder(path);
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

LocalSecurityDescriptor AdminOnlySecurity() {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnlySddl, SDDL_REVISION_1, &sd, nullptr)) return {};
  return LocalSecurityDescriptor(sd);
}

std::vector<BYTE> CurrentUserSid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<BYTE> out(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return {};
  return out;
}

bool OwnAccountCounts(PSID account, PSID windowsFolderOwner) {
  if (!account) return false;
  if (sidIs(account, WinLocalSystemSid)) return true;
  return windowsFolderOwner && EqualSid(account, windowsFolderOwner);
}

std::vector<BYTE> TrustedOwnAccount() {
  std::vector<BYTE> account = CurrentUserSid();
  if (account.empty()) return {};
  wchar_t windows[MAX_PATH] = {};
  const UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  PSECURITY_DESCRIPTOR sd = nullptr;
  PSID owner = nullptr;
  if (n > 0 && n < MAX_PATH) {
    UniqueHandle folder = openFolder(windows);
    if (folder && GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                  nullptr, &sd) != ERROR_SUCCESS) {
      sd = nullptr;
      owner = nullptr;
    }
  }
  LocalSecurityDescriptor owned(sd);
  return OwnAccountCounts(account.data(), owner) ? account : std::vector<BYTE>{};
}

bool FolderSecurityPasses(PSECURITY_DESCRIPTOR sd, PSID alsoTrusted, FolderRule rule, std::string* reason) {
  std::string dummy;
  std::string& why = reason ? *reason : dummy;
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE;
  if (!GetSecurityDescriptorOwner(sd, &owner, &ownerDefaulted) || !owner) {
    why = "has no owner";
    return false;
  }
  if (!isTrusted(owner, alsoTrusted, rule)) {
    why = "is owned by " + sidText(owner);
    return false;
  }
  BOOL present = FALSE, daclDefaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &daclDefaulted) || !present || !dacl) {
    why = "has no DACL (everyone has full access)";
    return false;
  }
  ACL_SIZE_INFORMATION info{};
  if (!GetAclInformation(dacl, &info, sizeof info, AclSizeInformation)) {
    why = "has an unreadable DACL";
    return false;
  }
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(dacl, i, &raw)) {
      why = "has an unreadable DACL entry";
      return false;
    }
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;  // a denial only takes away
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      why = "has a DACL entry of type " + std::to_string(header->AceType);
      return false;
    }
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    PSID sid = const_cast<DWORD*>(&ace->SidStart);
    if (isTrusted(sid, alsoTrusted, rule)) continue;
    if (rule != FolderRule::OnlyAdministrators) {
      // Entries that only pass on to new content, or that name the creator, do not apply to
      // the folder itself; what we make inside gets a protected DACL of its own.
      if (header->AceFlags & INHERIT_ONLY_ACE) continue;
      if (sidIs(sid, WinCreatorOwnerSid) || sidIs(sid, WinCreatorGroupSid)) continue;
      if (rule == FolderRule::AdministratorsControl && !(ace->Mask & kControlRights)) continue;
      if (rule == FolderRule::OnlyAdministratorsChange && !(ace->Mask & ~kReadRights)) continue;
    }
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%lx", static_cast<unsigned long>(ace->Mask));
    why = "gives " + sidText(sid) + " access " + mask;
    return false;
  }
  return true;
}

bool PathHasReparsePoint(const std::wstring& path, std::wstring* which) {
  // Components after the drive root ("C:\") or the share ("\\server\share\").
  size_t start = 0;
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
    start = 3;
  } else if (path.rfind(L"\\\\", 0) == 0) {
    const size_t server = path.find(L'\\', 2);
    const size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    start = share == std::wstring::npos ? path.size() : share + 1;
  } else {
    if (which) *which = path;
    return true;  // not a full path: nothing to judge it by
  }
  while (start < path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring prefix = path.substr(0, end);
    const DWORD attrs = GetFileAttributesW(prefix.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
      if (which) *which = prefix;
      return true;
    }
    start = end + 1;
  }
  return false;
}

SecureFolderResult PrepareSecureFolder(const std::wstring& root, const std::wstring& parent, const std::wstring& name,
                                       const std::wstring& previous) {
  SecureFolderResult out;
  std::wstring where;
  if (root.empty() || PathHasReparsePoint(root, &where)) {
    out.problem = root.empty() ? "no base folder" : toUtf8(where) + " is missing, a junction or a symbolic link";
    return out;
  }
  if (parent.empty() || name.empty()) {
    out.problem = "no folder name";
    return out;
  }
  std::vector<BYTE> own = TrustedOwnAccount();
  PSID trusted = own.empty() ? nullptr : own.data();
  {
    UniqueHandle rootHandle;
    std::string reason;
    if (!judgeExisting(root, FolderRule::AdministratorsControl, trusted, rootHandle, &reason)) {
      out.problem = toUtf8(root) + " " + reason;
      return out;
    }
  }

  // The folder this run chose before, while it is still as it was.
  std::wstring chosen = previous;
  while (chosen.size() > 3 && chosen.back() == L'\\') chosen.pop_back();
  if (!chosen.empty() && chosen.rfind(root + L"\\", 0) == 0 && !PathHasReparsePoint(chosen, nullptr)) {
    UniqueHandle parentHandle, handle;
    std::string reason;
    if (judgeExisting(parentOf(chosen), FolderRule::OnlyAdministratorsChange, trusted, parentHandle, &reason) &&
        judgeExisting(chosen, FolderRule::OnlyAdministrators, trusted, handle, &reason)) {
      out.ok = true;
      out.folder = chosen;
      out.elsewhere = parentOf(chosen) != root + L"\\" + parent;
      out.handle = std::move(handle);
      return out;
    }
  }

  // The usual place. Each level is held open until the next one is: nobody renames it in
  // between.
  const std::wstring usual = root + L"\\" + parent;
  {
    UniqueHandle parentHandle, handle;
    if (useOrMake(usual, FolderRule::OnlyAdministratorsChange, trusted, out, parentHandle) &&
        useOrMake(usual + L"\\" + name, FolderRule::OnlyAdministrators, trusted, out, handle)) {
      out.ok = true;
      out.folder = usual + L"\\" + name;
      out.handle = std::move(handle);
      return out;
    }
  }

  // Something there is not ours: the folder an earlier run made beside it, or a fresh one.
  {
    UniqueHandle parentHandle, handle;
    const std::wstring earlier = earlierFresh(usual, name, trusted, parentHandle, handle);
    if (!earlier.empty()) {
      out.ok = true;
      out.elsewhere = true;
      out.folder = earlier;
      out.handle = std::move(handle);
      return out;
    }
  }
  for (int attempt = 0; attempt < kFreshAttempts; ++attempt) {
    const std::wstring suffix = randomSuffix();
    if (suffix.empty()) break;
    const std::wstring fresh = usual + L"." + suffix;
    UniqueHandle parentHandle, handle;
    if (makeFresh(fresh, FolderRule::OnlyAdministratorsChange, trusted, out, parentHandle) &&
        makeFresh(fresh + L"\\" + name, FolderRule::OnlyAdministrators, trusted, out, handle)) {
      out.ok = true;
      out.elsewhere = true;
      out.folder = fresh + L"\\" + name;
      out.handle = std::move(handle);
      return out;
    }
  }
  out.problem = "no usable folder for " + toUtf8(usual + L"\\" + name);
  return out;
}

bool IsSecureFolder(const std::wstring& root, const std::vector<std::wstring>& names) {
  if (root.empty() || PathHasReparsePoint(root, nullptr)) return false;
  std::vector<BYTE> own = TrustedOwnAccount();
  PSID trusted = own.empty() ? nullptr : own.data();
  std::wstring folder = root;
  for (size_t i = 0; i < names.size(); ++i) {
    const FolderRule rule =
        i + 1 == names.size() ? FolderRule::OnlyAdministrators : FolderRule::OnlyAdministratorsChange;
    folder += L"\\" + names[i];
    UniqueHandle handle;
    std::string reason;
    if (names[i].empty() || !judgeExisting(folder, rule, trusted, handle, &reason)) return false;
  }
  return true;
}

}  // namespace qv::platform::win
