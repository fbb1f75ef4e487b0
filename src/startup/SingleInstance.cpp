#include "startup/SingleInstance.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/win/UniqueHandle.h"

namespace startup {

namespace {

// Only SYSTEM and Administrators may open our objects; they are owned by Administrators.
constexpr wchar_t kObjectSddl[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr wchar_t kObjectDaclSddl[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

using qv::platform::win::LocalSecurityDescriptor;
using qv::platform::win::UniqueHandle;

LocalSecurityDescriptor descriptor(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return {};
  return LocalSecurityDescriptor(sd);
}

// Makes (or opens) a named object with our descriptor; a token that may not name
// Administrators as owner gets the DACL alone. `existed` tells whether the name was there.
template <typename Make>
UniqueHandle makeNamed(Make make, DWORD* error, bool* existed) {
  LocalSecurityDescriptor sd = descriptor(kObjectSddl);
  SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
  HANDLE h = make(sd ? &sa : nullptr);
  *error = GetLastError();
  if (!h && *error == ERROR_INVALID_OWNER) {
    LocalSecurityDescriptor dacl = descriptor(kObjectDaclSddl);
    SECURITY_ATTRIBUTES plain{sizeof plain, dacl.get(), FALSE};
    h = make(dacl ? &plain : nullptr);
    *error = GetLastError();
  }
  *existed = h && *error == ERROR_ALREADY_EXISTS;
  return UniqueHandle(h);
}

// Whether an object that was already there was made by SYSTEM or an administrator.
bool ownedByAdministrators(HANDLE object) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PSID owner = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
      ERROR_SUCCESS)
    return false;
  LocalSecurityDescriptor owned(sd);
  return owner && (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
}

UniqueHandle makeMutex(const std::wstring& name, DWORD* error, bool* existed) {
  return makeNamed([&](SECURITY_ATTRIBUTES* sa) { return CreateMutexW(sa, TRUE, name.c_str()); }, error, existed);
}

UniqueHandle makeEvent(const std::wstring& name, DWORD* error, bool* existed) {
  return makeNamed([&](SECURITY_ATTRIBUTES* sa) { return CreateEventW(sa, TRUE, FALSE, name.c_str()); }, error,
                   existed);
}

// Whether the window's process runs with the Administrators group enabled, as every real
// installer does: an unelevated program may make a window of our class name too.
bool runsAsAdministrator(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  HANDLE raw = nullptr;
  if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_DUPLICATE, &raw)) return false;
  UniqueHandle token(raw);
  HANDLE identification = nullptr;
  if (!DuplicateToken(token.get(), SecurityIdentification, &identification)) return false;
  UniqueHandle checked(identification);
  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  BOOL member = FALSE;
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size) &&
         CheckTokenMembership(checked.get(), admins, &member) && member;
}

struct BoundaryDeleter {
  void operator()(void* boundary) const { DeleteBoundaryDescriptor(boundary); }
};

}  // namespace

SingleInstance::Names SingleInstance::DefaultNames() {
  return {L"Quorvelant.KrovlinSetup", L"Instance", L"WindowShown"};
}

SingleInstance::SingleInstance(Names names) {
  openInNamespace(names);
  if (!namespace_) openGlobal(names);
}

SingleInstance::~SingleInstance() {
  mutex_.reset();
  windowShown_.reset();
  if (namespace_) ClosePrivateNamespace(namespace_, 0);
}

void SingleInstance::openInNamespace(const Names& names) {
  // Systems without private namespaces fail here; nothing else of them may be called then.
  std::unique_ptr<void, BoundaryDeleter> boundary(CreateBoundaryDescriptorW(names.space, 0));
  if (!boundary) return;
  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size)) return;
  HANDLE raw = boundary.release();
  const BOOL added = AddSIDToBoundaryDescriptor(&raw, admins);
  boundary.reset(raw);
  if (!added) return;
  // Only a process in the boundary (an administrator's elevated token, SYSTEM) can make or
  // open it.
  LocalSecurityDescriptor sd = descriptor(kObjectDaclSddl);
  SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
  namespace_ = CreatePrivateNamespaceW(sd ? &sa : nullptr, boundary.get(), names.space);
  if (!namespace_ && GetLastError() == ERROR_ALREADY_EXISTS) namespace_ = OpenPrivateNamespaceW(boundary.get(), names.space);
  if (!namespace_) return;

  const std::wstring prefix = std::wstring(names.space) + L"\\";
  DWORD error = 0;
  bool existed = false;
  const std::wstring mutexName = prefix + names.mutex;
  mutex_ = makeMutex(mutexName, &error, &existed);
  // Without the lock for any other reason (no memory) the process runs as if it were alone.
  first_ = !existed;
  if (!mutex_) note_ = "no single-instance lock (error " + std::to_string(error) + "); running without it";
  const std::wstring shownName = prefix + names.windowShown;
  windowShown_ = makeEvent(shownName, &error, &existed);
}

void SingleInstance::openGlobal(const Names& names) {
  const std::wstring prefix = std::wstring(L"Global\\") + names.space + L".";
  const std::wstring mutexName = prefix + names.mutex;
  DWORD error = 0;
  bool existed = false;
  mutex_ = makeMutex(mutexName, &error, &existed);
  // Our lock is owned by SYSTEM or Administrators and opens for every administrator: one that
  // is not, or that shuts us out, was made by someone else to stop us.
  const bool squatted = (existed && !ownedByAdministrators(mutex_.get())) || (!mutex_ && error == ERROR_ACCESS_DENIED);
  if (squatted) {
    mutex_.reset();
    first_ = true;
    note_ = "the single-instance name " + std::string(mutexName.begin(), mutexName.end()) +
            " is held by someone else (not an administrator); running without it";
    return;  // nor its window event: nothing of the squatter's is waited on
  }
  first_ = !existed;
  if (!mutex_) note_ = "no single-instance lock (error " + std::to_string(error) + "); running without it";
  const std::wstring shownName = prefix + names.windowShown;
  windowShown_ = makeEvent(shownName, &error, &existed);
  if (existed && !ownedByAdministrators(windowShown_.get())) windowShown_.reset();
}

void SingleInstance::MainWindowShown() {
  if (first_ && windowShown_) SetEvent(windowShown_.get());
}

bool SingleInstance::BringFirstForward(const wchar_t* windowClass, DWORD waitMilliseconds) const {
  if (windowShown_) WaitForSingleObject(windowShown_.get(), waitMilliseconds);
  for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, windowClass, nullptr)) != nullptr;) {
    if (!runsAsAdministrator(window)) continue;
    SwitchToThisWindow(window, TRUE);
    return true;
  }
  return false;
}

}  // namespace startup
