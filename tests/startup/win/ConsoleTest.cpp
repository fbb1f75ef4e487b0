// The real installer started with and without the "debug" switch, from a program that owns a
// console: with the switch its standard output (the "test" mark, the firewall lines, the log)
// shows in that console; with any other command line nothing does. And "/quiet" while another
// installer runs: exit code 9, with the reason in its /log.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "easylogging++.h"
#include "platform/win/TempFolder.h"
#include "platform/win/UniqueHandle.h"
#include "startup/SingleInstance.h"

INITIALIZE_EASYLOGGINGPP

namespace {

using qv::platform::win::UniqueHandle;

std::wstring InstallerPath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self);
  dir.resize(dir.find_last_of(L'\\') + 1);
  return dir + KROVLIN_SETUP_EXE;
}

// The text of this program's console screen buffer.
std::wstring ConsoleText() {
  UniqueHandle out(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!out || !GetConsoleScreenBufferInfo(out.get(), &info)) return L"";
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  std::wstring text(cells, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(out.get(), text.data(), cells, COORD{0, 0}, &read);
  text.resize(read);
  return text;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

void ClearConsole() {
  UniqueHandle out(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!out || !GetConsoleScreenBufferInfo(out.get(), &info)) return;
  DWORD written = 0;
  FillConsoleOutputCharacterW(out.get(), L' ', static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y, COORD{0, 0},
                              &written);
}

// Started like a click in a file manager: no standard handles of ours.
struct Installer {
  explicit Installer(const std::wstring& arguments) {
    null = UniqueHandle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = null.get();
    std::wstring line = L"\"" + InstallerPath() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    PROCESS_INFORMATION pi{};
    started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    process = UniqueHandle(pi.hProcess);
    UniqueHandle thread(pi.hThread);
  }
  ~Installer() {
    if (process) {
      TerminateProcess(process.get(), 0);
      WaitForSingleObject(process.get(), 30000);
    }
  }
  UniqueHandle null;
  UniqueHandle process;
  bool started = false;
};

// Waits (bounded) until `done` holds; checks the installer is still running meanwhile.
template <typename Done>
bool WaitFor(const Installer& installer, Done done) {
  for (int i = 0; i < 300; ++i) {  // 60 s
    if (done()) return true;
    if (WaitForSingleObject(installer.process.get(), 200) == WAIT_OBJECT_0) return done();
  }
  return false;
}

class DebugConsole : public testing::Test {
 protected:
  void SetUp() override {
    // A console of our own, with a screen buffer we can read back.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    ClearConsole();
  }
  void TearDown() override { FreeConsole(); }
};

TEST_F(DebugConsole, DebugSwitchShowsStandardOutputAndTheLogInTheConsole) {
  Installer installer(L"debug");
  ASSERT_TRUE(installer.started);
  const bool shown = WaitFor(installer, [] {
    const std::wstring text = ConsoleText();
    return text.find(L"test") != std::wstring::npos && text.find(L"in the firewall.") != std::wstring::npos &&
           text.find(L"Request For Product Config") != std::wstring::npos;
  });
  EXPECT_TRUE(shown) << "console holds: " << Narrow(ConsoleText()).substr(0, 2000);
  EXPECT_EQ(ConsoleText().find(L"test"), ConsoleText().find_first_not_of(L' ')) << "the mark comes first";
}

TEST_F(DebugConsole, AnyOtherCommandLineShowsNothing) {
  for (const wchar_t* arguments : {L"Debug", L"debug x", L""}) {
    SCOPED_TRACE(testing::Message() << "arguments: " << std::string(arguments, arguments + wcslen(arguments)));
    ClearConsole();
    Installer installer(arguments);
    ASSERT_TRUE(installer.started);
    // Its window on screen means the start-up went past the console step and the firewall.
    const bool window = WaitFor(installer, [] {
      HWND w = FindWindowW(L"QUORVELANT_UI_Frame", nullptr);
      return w && IsWindowVisible(w);
    });
    ASSERT_TRUE(window);
    EXPECT_EQ(ConsoleText().find_first_not_of(L' '), std::wstring::npos)
        << Narrow(ConsoleText()).substr(0, 500);
  }
}

std::string ReadAll(const std::wstring& path) {
  std::string text;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

TEST(QuietWhileAnotherRuns, EndsWithNineAndSaysWhyInItsLog) {
  // The first installer, as an administrator's run holds it.
  startup::SingleInstance first;
  ASSERT_TRUE(first.IsFirst()) << "another installer runs on this machine";
  const std::wstring log = qv::platform::win::TemporaryFolder() + L"qv-quiet-another-" +
                           std::to_wstring(GetCurrentProcessId()) + L".log";
  DeleteFileW(log.c_str());
  Installer second(L"/quiet \"/log=" + log + L"\"");
  ASSERT_TRUE(second.started);
  ASSERT_EQ(WaitForSingleObject(second.process.get(), 120000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(second.process.get(), &code));
  EXPECT_EQ(code, 9u);
  const std::string text = ReadAll(log);
  EXPECT_NE(text.find("Another Krovlin Setup runs on this computer"), std::string::npos) << text;
  DeleteFileW(log.c_str());
}

}  // namespace
