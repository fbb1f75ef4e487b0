#include "install/PingUrl.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include <easylogging++.h>

#include "platform/win/UniqueHandle.h"
#include "install/SourceSelectionRules.h"

namespace FuntionImpl {
namespace {

using qv::platform::win::UniqueHandle;

// Far more than ping writes for four requests: the child never waits for us to read.
constexpr DWORD kPipeBytes = 65536;

// A process attribute list that names the only handles a child inherits.
class InheritList {
 public:
  explicit InheritList(HANDLE handle) : handle_(handle) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) return;
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof handle_, nullptr,
                                   nullptr)) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~InheritList() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  HANDLE handle_;
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// What the ended child left in the pipe. Only what is there is read: a copy of the writing end
// that another child inherited would make a blocking read wait for that child.
std::string drain(HANDLE pipe) {
  std::string text;
  char chunk[4096];
  while (text.size() < kPipeBytes) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
    DWORD got = 0;
    if (!ReadFile(pipe, chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr) || got == 0) break;
    text.append(chunk, got);
  }
  return text;
}

}  // namespace

int PingUrl(const std::string& host, uint32_t limitMs, void* stopEvent) {
  if (!installrules::IsPingableHost(host)) return -2;
  wchar_t system[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return -1;
  const std::wstring program = std::wstring(system, n) + L"\\ping.exe";
  // Four requests of at most one second each: an address that does not answer costs about
  // as long as one that does. The host is a plain name (checked above).
  std::wstring line = L"\"" + program + L"\" -n 4 -w 1000 " + std::wstring(host.begin(), host.end());
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');

  // The output comes back through a pipe of our own: no file another user could plant or read.
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, kPipeBytes)) return -1;
  UniqueHandle reader(readEnd);
  UniqueHandle writer(writeEnd);
  if (!SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0)) return -1;
  // Pings run side by side: each child gets its own writing end and no other handle.
  InheritList inherit(writer.get());

  // The ping runs in a job, so ending the job at the bound ends it and anything it started.
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdOutput = writer.get();
  si.StartupInfo.hStdError = writer.get();
  si.lpAttributeList = inherit.get();
  DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW;
  if (inherit.get()) flags |= EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      &si.StartupInfo, &pi))
    return -1;
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  writer.reset();  // the child holds the only writing end now
  if (job) AssignProcessToJobObject(job.get(), process.get());
  ResumeThread(thread.get());
  const HANDLE waits[] = {process.get(), static_cast<HANDLE>(stopEvent)};
  const DWORD wait = WaitForMultipleObjects(stopEvent ? 2 : 1, waits, FALSE, limitMs);
  if (wait != WAIT_OBJECT_0) {
    if (job) TerminateJobObject(job.get(), 1);
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 5000);
    if (wait == WAIT_OBJECT_0 + 1) {
      LOG(INFO) << " Ping stopped: " << host;
      return -2;
    }
    LOG(INFO) << " Ping ended after " << limitMs << " ms: " << host;
  }

  const std::string text = drain(reader.get());
  LOG(INFO) << " Ping text: " << text;
  return installrules::ParsePingOutput(text);
}

}  // namespace FuntionImpl
