/*
 * Runs the Windows checks before an install. A process snapshot looks for the running product. The
 * free space on the folder's drive, taken from the settings' freeSpace hook or from the system,
 * gates the install folder. That folder is then created, moved past any restart-pending renames
 * and completed with the product name. The product's service is stopped with a bounded wait.
 * Failures reach the user through InstallView message boxes, and a folder move also sends an
 * engine event; the path and rename rules themselves come from installrules.
 */
#include "install/PreInstallChecksWin.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include <easylogging++.h>

#include "platform/win/Registry.h"
#include "platform/win/UniqueHandle.h"
#include "engine/EngineEvents.h"
#include "install/PreInstallRules.h"
#include "platform/Ticks.h"
#include "platform/Utf8.h"
#include "product/CConfigure.h"

namespace {

// Owns one service-manager or service handle and closes it when it leaves scope; copying is
// deleted so each handle is closed once.
struct ServiceHandle {
  SC_HANDLE h = nullptr;
  explicit ServiceHandle(SC_HANDLE handle) : h(handle) {}
  ~ServiceHandle() {
    if (h) CloseServiceHandle(h);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
};

// The pending operations, read once for all the folder names tried.
std::vector<installrules::PendingRename> pendingRenames() {
  qv::platform::RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                    key.receive()) != ERROR_SUCCESS)
    return {};
  DWORD bytes = 0, type = 0;
  // A missing value, a value of another type or an empty value means there are no pending
  // operations.
  if (RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_MULTI_SZ || bytes == 0)
    return {};
  // The value may grow between the two queries (an installer scheduling more): ask again
  // with the new size.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // One zeroed character past the reported size, so a value without its own terminator still
    // ends in a zero.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    // got carries the buffer size in and the value's size out; on ERROR_MORE_DATA it holds the
    // size needed, which the next attempt uses.
    DWORD got = bytes;
    const LONG rc = RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &type,
                                     reinterpret_cast<BYTE*>(buffer.data()), &got);
    // The type is checked again because the value may have been replaced between the two queries.
    if (rc == ERROR_SUCCESS) return type == REG_MULTI_SZ ? installrules::PendingRenames(buffer.data(), got)
                                                         : std::vector<installrules::PendingRename>{};
    // Any error other than a buffer that is too small ends the attempts.
    if (rc != ERROR_MORE_DATA) break;
    bytes = got;
  }
  // Reached after four attempts that were all too small, or after another error.
  LOG(INFO) << " PendingFileRenameOperations not readable";
  return {};
}

bool systemFreeSpace(const std::wstring& drive, uint64_t& available) {
  ULARGE_INTEGER free{};
  // GetDiskFreeSpaceExW takes a directory, so "D:" becomes "D:\"; the first output is the space
  // available to this user, which quotas can make smaller than the disk's total free space.
  if (!GetDiskFreeSpaceExW((drive + L"\\").c_str(), &free, nullptr, nullptr)) return false;
  available = free.QuadPart;
  return true;
}

}  // namespace

PreInstallChecksWin::PreInstallChecksWin(const CConfigure& config, InstallSettings settings, IEngineEvents& events)
    : config_(config), settings_(std::move(settings)), events_(events) {}

// Returns true when no process has the configured exe name, compared with exact letter case. On
// the first match the AppExist box is shown and false is returned. A snapshot that cannot be taken
// or read also returns false, with no message.
bool PreInstallChecksWin::AppIsRunning(InstallView& view) {
  qv::platform::win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!Process32FirstW(snapshot.get(), &entry)) return false;
  do {
    if (config_.Process_name == entry.szExeFile) {
      LOG(INFO) << qv::platform::toUtf8(entry.szExeFile) << "," << qv::platform::toUtf8(config_.Process_name)
                << "ID:" << entry.th32ProcessID;
      view.ShowMessageBox(MessageKind::AppExist);
      return false;
    }
  } while (Process32NextW(snapshot.get(), &entry));
  return true;
}

bool PreInstallChecksWin::HasEnoughDiskSpace(InstallView& view, const std::wstring& folder) {
  // The drive is the first two characters, e.g. "D:\Apps\Tool" gives "D:".
  const std::wstring drive = folder.substr(0, 2);
  uint64_t available = 0;
  const bool known = settings_.freeSpace ? settings_.freeSpace(drive, available) : systemFreeSpace(drive, available);
  // Exactly kMinimumFreeBytes is not enough: only strictly more passes.
  if (known && available > kMinimumFreeBytes) return true;
  if (!known) {
    // No volume answers for a mistyped drive ("c;\\..."): that is a bad path, not a full disk.
    LOG(INFO) << " Install folder's drive cannot be read: " << qv::platform::toUtf8(drive);
    view.ShowMessageBox(MessageKind::PathError);
    return false;
  }
  LOG(INFO) << " Not enough free space on " << qv::platform::toUtf8(drive) << ": " << available;
  view.ShowMessageBox(MessageKind::NoEnoughSpace);
  return false;
}

// Space is checked first, then the folder is created with its parents. The result of
// SHCreateDirectoryExW is not used, since a folder that already exists is fine; PathFileExistsW
// decides, so a path that cannot be made shows PathError.
bool PreInstallChecksWin::CheckInstallDir(InstallView& view, const std::wstring& typedFolder, std::wstring& finalFolder) {
  if (!HasEnoughDiskSpace(view, typedFolder)) return false;
  SHCreateDirectoryExW(nullptr, typedFolder.c_str(), nullptr);
  if (!PathFileExistsW(typedFolder.c_str())) {
    LOG(INFO) << " Install folder cannot be made: " << qv::platform::toUtf8(typedFolder);
    view.ShowMessageBox(MessageKind::PathError);
    return false;
  }
  std::wstring folder = typedFolder;
  const std::vector<installrules::PendingRename> pending = pendingRenames();
  // When the typed folder holds restart-pending renames, the engine is told a restart is pending
  // and the first free sibling ("folder 1", "folder 2", ...) is used instead.
  if (installrules::HasPendingRenameIn(pending, folder)) {
    events_.send("Other", "ProcessNeedRestartSign", "", false);
    folder = installrules::FirstFolderWithoutPendingRenames(pending, folder);
    LOG(INFO) << " Install folder has restart-pending renames, using " << qv::platform::toUtf8(folder);
  }
  // finalFolder is written only on success, with the product name appended unless the folder
  // already contains it.
  finalFolder = installrules::FinalInstallFolder(folder, config_.Software_name);
  return true;
}

// Only two Software_id values have a service; any other product returns 0 at once, and so does a
// service that is not running.
int PreInstallChecksWin::StopProductServiceResult(const StopSignal& stop) {
  const wchar_t* name = nullptr;
  if (config_.Software_id == 6) name = L"QuorvelantWinAdService";
  if (config_.Software_id == 105) name = L"QuorvelantDataRecoveryService";
  if (!name) return 0;
  ServiceHandle manager(OpenSCManagerW(nullptr, L"ServicesActive", SC_MANAGER_CONNECT));
  if (!manager.h) return 1;
  ServiceHandle service(OpenServiceW(manager.h, name, SERVICE_QUERY_STATUS | SERVICE_STOP));
  if (!service.h) return 2;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.h, &status)) return 3;
  if (status.dwCurrentState != SERVICE_RUNNING) return 0;
  if (!ControlService(service.h, SERVICE_CONTROL_STOP, &status)) return 4;
  // A service that stays stop-pending is not waited for beyond the bound; the install
  // goes on either way.
  const uint32_t deadline = qv::platform::tickCount() + settings_.serviceStopLimitMs;
  // The loop also ends quietly when a status query fails.
  while (QueryServiceStatus(service.h, &status) && status.dwCurrentState != SERVICE_STOPPED) {
    if (!qv::platform::tickBefore(qv::platform::tickCount(), deadline)) {
      LOG(INFO) << " Service still stopping after " << settings_.serviceStopLimitMs << " ms";
      break;
    }
    // Each pause follows the service's wait hint clamped to the configured range, e.g. a hint of 0
    // waits servicePauseMinMs. A false from stop.sleep means the run is stopping.
    if (!stop.sleep(std::clamp<uint32_t>(status.dwWaitHint, settings_.servicePauseMinMs, settings_.servicePauseMaxMs))) {
      LOG(INFO) << " Service stop no longer waited for: the run is stopping";
      break;
    }
  }
  // A timeout or a stop still gives 0, since the install goes on either way.
  return 0;
}
