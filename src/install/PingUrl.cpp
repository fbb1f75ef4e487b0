#include "install/PingUrl.h"

#include <windows.h>

#include <vector>

#include <easylogging++.h>

#include "UniqueHandle.h"
#include "install/InstallDecisions.h"

namespace FuntionImpl {

int PingUrl(const std::string& host, uint32_t limitMs, void* stopEvent) {
  if (!installrules::IsPingableHost(host)) return -2;
  wchar_t system[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return -1;
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD t = GetTempPathW(MAX_PATH + 1, temp);
  if (t == 0 || t > MAX_PATH) return -1;
  // One output file per ping: several addresses are pinged at the same time.
  const std::wstring output = std::wstring(temp) + L"qv_setup_ping_" + std::to_wstring(GetCurrentThreadId()) + L".log";
  const std::wstring interpreter = std::wstring(system) + L"\\cmd.exe";
  // Four requests of at most one second each: an address that does not answer costs about
  // as long as one that does. The host is a plain name (checked above).
  std::wstring line = L"\"" + interpreter + L"\" /C ping -n 4 -w 1000 " + std::wstring(host.begin(), host.end()) +
                      L" > \"" + output + L"\"";
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');

  // The interpreter and its ping run in a job, so ending the job at the bound ends both.
  qv::platform::win::UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(interpreter.c_str(), buffer.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return -1;
  qv::platform::win::UniqueHandle process(pi.hProcess);
  qv::platform::win::UniqueHandle thread(pi.hThread);
  if (job) AssignProcessToJobObject(job.get(), process.get());
  ResumeThread(thread.get());
  const HANDLE waits[] = {process.get(), static_cast<HANDLE>(stopEvent)};
  const DWORD wait = WaitForMultipleObjects(stopEvent ? 2 : 1, waits, FALSE, limitMs);
  if (wait != WAIT_OBJECT_0) {
    if (job) TerminateJobObject(job.get(), 1);
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 5000);
    if (wait == WAIT_OBJECT_0 + 1) {
      DeleteFileW(output.c_str());
      LOG(INFO) << " Ping stopped: " << host;
      return -2;
    }
    LOG(INFO) << " Ping ended after " << limitMs << " ms: " << host;
  }

  qv::platform::win::UniqueHandle file(CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return -2;
  std::string text;
  char chunk[4096];
  DWORD got = 0;
  while (text.size() < 65536 && ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
    text.append(chunk, got);
  file.reset();
  DeleteFileW(output.c_str());
  LOG(INFO) << " Ping text: " << text;
  return installrules::ParsePingOutput(text);
}

}  // namespace FuntionImpl
