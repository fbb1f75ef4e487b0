// The main window in-process under Wine with a scripted install flow: what the worker asks
// for from its thread reaches the controls in order, before the end message takes effect,
// and a quit while the worker runs or waits on the window ends in bounded time.
#include <gtest/gtest.h>

#include <oleacc.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Common/InstallUIMainWnd.h"
#include "Common/MessageBoxWnd.h"
#include "Common/TaskbarProgress.h"
#include "Common/UserMessages.h"
#include "PassingChecks.h"
#include "core/Utf8.h"
#include "win/Buttons.h"
#include "win/Container.h"
#include "win/Progress.h"
#include "win/Snapshot.h"
#include "win/Combo.h"

namespace {

// A manual-reset event for the script and the test to meet at.
class Signal {
 public:
  Signal() : h_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Signal() { CloseHandle(h_); }
  void set() { SetEvent(h_); }
  bool wait(DWORD ms) { return WaitForSingleObject(h_, ms) == WAIT_OBJECT_0; }
  bool isSet() { return wait(0); }

 private:
  HANDLE h_;
};

struct Script {
  std::function<int(InstallView&, const InstallRunInputs&)> body;
  InstallRunInputs inputs;
  Signal stop;
  std::atomic<int> stopRequests{0};
};

class ScriptRun : public InstallRun {
 public:
  explicit ScriptRun(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  // A body returns 0 after success, -1 after a failure it has told the window about.
  RunOutcome Run(InstallView& view, const InstallRunInputs& inputs) override {
    s_->inputs = inputs;
    return s_->body(view, inputs) == 0 ? RunOutcome::Installed : RunOutcome::InstallerFailed;
  }
  void RequestStop() override {
    ++s_->stopRequests;
    s_->stop.set();
  }

 private:
  std::shared_ptr<Script> s_;
};

InstallFlow flowOf(std::shared_ptr<Script> script) {
  InstallFlow flow;
  flow.makeChecks = [](CConfigure&) { return std::make_unique<scripted::PassingChecks>(); };
  flow.makeRun = [script](CConfigure&) { return std::make_unique<ScriptRun>(script); };
  return flow;
}

// What the window shows when the end message arrives.
struct EndState {
  bool seen = false;
  int progress = -1;
  std::wstring label;
  int closeMode = 0;
  int mainPage = -1;
  std::wstring finishLabel;
  bool startEnabled = true;
  bool closeEnabled = false;
};

// The taskbar button as the window sets it, one entry a call ("state 1", "value 25/100"),
// on the window's thread.
struct TaskbarLog {
  std::vector<std::string> calls;
  std::string lastState() const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->rfind("state ", 0) == 0) return it->substr(6);
    return "";
  }
};

class RecordingTaskbar final : public TaskbarProgress {
 public:
  explicit RecordingTaskbar(std::shared_ptr<TaskbarLog> log) : log_(std::move(log)) {}
  void SetState(State state) override {
    static const char* const names[] = {"none", "normal", "paused", "error"};
    log_->calls.push_back(std::string("state ") + names[static_cast<int>(state)]);
  }
  void SetValue(std::uint64_t done, std::uint64_t total) override {
    log_->calls.push_back("value " + std::to_string(done) + "/" + std::to_string(total));
  }

 private:
  std::shared_ptr<TaskbarLog> log_;
};

class ProbeWindow : public InstallUIMainWnd {
 public:
  ProbeWindow(InstallFlow flow, EndState& end, std::shared_ptr<TaskbarLog> taskbar = nullptr)
      : InstallUIMainWnd(std::move(flow)), end_(end), taskbar_(std::move(taskbar)) {}

 protected:
  std::unique_ptr<TaskbarProgress> MakeTaskbarProgress() override {
    if (!taskbar_) return InstallUIMainWnd::MakeTaskbarProgress();
    return std::make_unique<RecordingTaskbar>(taskbar_);
  }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
    if (msg == UM_INSTALL_ENDED) {
      end_.seen = true;
      if (auto* p = Find<qvui::Progress>(L"install_progress")) end_.progress = p->value();
      if (auto* c = FindControl(L"install_label")) end_.label = c->text();
      end_.closeMode = closeMode();
      if (auto* t = Find<qvui::TabLayout>(L"main_tablayout")) end_.mainPage = t->selectedIndex();
      if (auto* c = FindControl(L"finish_label")) end_.finishLabel = c->text();
      if (auto* c = FindControl(L"start_app")) end_.startEnabled = c->isEnabled();
      if (auto* c = FindControl(L"closebtn")) end_.closeEnabled = c->isEnabled();
    }
    return InstallUIMainWnd::HandleMessage(msg, wParam, lParam, handled);
  }

 private:
  EndState& end_;
  std::shared_ptr<TaskbarLog> taskbar_;
};

// Runs the thread's messages until `done` holds; false after `boundMs`.
bool pumpUntil(const std::function<bool()>& done, DWORD boundMs = 60000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > boundMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

// A window whose product record is loaded and whose start language is applied.
ProbeWindow* openReady(std::shared_ptr<Script> script, EndState& end, std::shared_ptr<TaskbarLog> taskbar = nullptr) {
  auto* w = new ProbeWindow(flowOf(std::move(script)), end, std::move(taskbar));
  if (!w->CreateMainWindow()) return nullptr;
  auto* install = w->Find<qvui::Button>(L"install_btn");
  if (!install || !pumpUntil([&] { return install->isEnabled(); })) return nullptr;
  return w;
}

TEST(MainWindowRun, WorkerRequestsTakeEffectInOrderBeforeTheEnd) {
  for (const wchar_t* key : {L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Krovlin}_is1",
                             L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Krovlin}_is1"})
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
  auto script = std::make_shared<Script>();
  script->body = [](InstallView& view, const InstallRunInputs&) {
    for (int i = 0; i <= 20000; ++i) view.ShowDownloadProgress(i, 20000);
    view.ShowInstallProgress(95.4);
    view.SaveProductLanguage();
    view.ShowInstallFailed();
    view.StopCarousel();
    view.EndInstall();
    return -1;
  };
  EndState end;
  ProbeWindow* w = openReady(script, end);
  ASSERT_NE(w, nullptr);
  const std::wstring typed = w->GetInstallDir();
  ASSERT_EQ(w->StartInstall(), 0);
  ASSERT_TRUE(pumpUntil([&] { return end.seen; }));
  EXPECT_EQ(end.progress, 95);
  EXPECT_NE(end.label.find(L"95%"), std::wstring::npos) << qvui::narrow(end.label);
  EXPECT_EQ(end.closeMode, 1);
  EXPECT_EQ(end.mainPage, 0);
  EXPECT_EQ(end.finishLabel, L"Install failed, please install again!");
  EXPECT_FALSE(end.startEnabled);
  EXPECT_TRUE(end.closeEnabled);
  // What the worker read was fixed on the UI thread before it started.
  EXPECT_EQ(script->inputs.installDir, typed);
  EXPECT_EQ(script->inputs.languageIndex, w->languageIndex());
  EXPECT_NE(script->inputs.progressTemplate.find(L"%0.f%%"), std::wstring::npos);
  // The embedded record (downloader 109, "Krovlin") records the installer's language code in
  // the product's uninstall key, the 32-bit view first.
  std::wstring recorded;
  for (const wchar_t* key : {L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Krovlin}_is1",
                             L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Krovlin}_is1"}) {
    wchar_t value[32] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"Inno Setup: Language", RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, value,
                     &bytes) == ERROR_SUCCESS) {
      recorded = value;
      break;
    }
  }
  EXPECT_EQ(recorded, L"en");
  // A second start while this run's worker exists is refused.
  EXPECT_EQ(w->StartInstall(), -1);
  w->Finish();
}

TEST(MainWindowRun, QuitWhileTheWorkerWaitsOnTheWindowEndsInBoundedTime) {
  auto script = std::make_shared<Script>();
  auto asking = std::make_shared<Signal>();
  auto returned = std::make_shared<Signal>();
  script->body = [asking, returned](InstallView& view, const InstallRunInputs&) {
    asking->set();
    // Blocks until the box is closed or the window is gone.
    view.ShowMessageBox(MessageKind::UrlFail);
    returned->set();
    return -1;
  };
  EndState end;
  ProbeWindow* w = openReady(script, end);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->StartInstall(), 0);
  ASSERT_TRUE(asking->wait(60000));
  // The UI thread does not run the request: it is ending.
  w->Finish();
  EXPECT_TRUE(returned->isSet());
  EXPECT_EQ(script->stopRequests.load(), 1);
}

TEST(MainWindowRun, QuitStopsAWorkingRun) {
  auto script = std::make_shared<Script>();
  auto working = std::make_shared<Signal>();
  script->body = [working, script](InstallView& view, const InstallRunInputs&) {
    working->set();
    for (int i = 0; !script->stop.wait(10); ++i) view.ShowDownloadProgress(i, 1000000);
    return -1;
  };
  EndState end;
  ProbeWindow* w = openReady(script, end);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->StartInstall(), 0);
  ASSERT_TRUE(working->wait(60000));
  w->Finish();
  EXPECT_EQ(script->stopRequests.load(), 1);
  EXPECT_TRUE(script->stop.isSet());
}

// What a screen reader calls the title buttons follows the language the user picks.
TEST(MainWindowRun, TitleButtonsAreNamedInTheChosenLanguage) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EndState end;
  ProbeWindow* w = openReady(std::make_shared<Script>(), end);
  ASSERT_NE(w, nullptr);
  Microsoft::WRL::ComPtr<IAccessible> acc;
  ASSERT_EQ(AccessibleObjectFromWindow(w->GetHWND(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                       reinterpret_cast<void**>(acc.GetAddressOf())),
            S_OK);
  auto nameOf = [&](const wchar_t* control) {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = w->host().accessibleId(w->FindControl(control));
    BSTR name = nullptr;
    if (id.lVal == 0 || acc->get_accName(id, &name) != S_OK) return std::string("<none>");
    std::string words = qvui::narrow(std::wstring(name, SysStringLen(name)));
    SysFreeString(name);
    return words;
  };
  auto* combo = w->Find<qvui::Combo>(L"language_combox");
  ASSERT_NE(combo, nullptr);
  const struct {
    int index;
    const char* close;
    const char* minimise;
  } rows[] = {{4, "Schließen", "Minimieren"}, {10, "關閉", "最小化"}, {0, "Close", "Minimise"}};
  for (const auto& r : rows) {
    combo->selectItem(r.index);  // raises "itemselect": the window applies the language
    ASSERT_EQ(w->languageIndex(), r.index);
    EXPECT_EQ(nameOf(L"closebtn"), r.close) << r.index;
    EXPECT_EQ(nameOf(L"minbtn"), r.minimise) << r.index;
  }
  acc.Reset();
  w->Finish();
  if (SUCCEEDED(com)) CoUninitialize();
}

// Arabic turns the whole window round at once (the chrome buttons to the left, the check box
// to the right of its words, Browse to the left of the path), another language turns it back.
TEST(MainWindowRun, LanguageSwitchTurnsTheWindowRoundBothWays) {
  EndState end;
  ProbeWindow* w = openReady(std::make_shared<Script>(), end);
  ASSERT_NE(w, nullptr);
  auto* combo = w->Find<qvui::Combo>(L"language_combox");
  ASSERT_NE(combo, nullptr);
  combo->selectItem(0);
  ASSERT_FALSE(w->IsRightToLeft());
  RECT client;
  GetClientRect(w->GetHWND(), &client);
  const wchar_t* const names[] = {L"closebtn", L"minbtn", L"install_btn", L"license_checkbox", L"license_link",
                                  L"install_setting", L"language_combox", L"install_file_path_edit", L"browser_btn"};
  std::map<std::wstring, RECT> leftToRight;
  for (const wchar_t* name : names) {
    qvui::Control* c = w->FindControl(name);
    ASSERT_NE(c, nullptr) << qvui::narrow(name);
    leftToRight[name] = c->pos();
  }
  ASSERT_GT(leftToRight[L"closebtn"].left, client.right / 2);
  const struct {
    int index;
    bool rightToLeft;
  } steps[] = {{8, true}, {4, false}, {8, true}, {0, false}};
  for (const auto& step : steps) {
    combo->selectItem(step.index);  // raises "itemselect": the window applies the language
    ASSERT_EQ(w->languageIndex(), step.index);
    EXPECT_EQ(w->IsRightToLeft(), step.rightToLeft) << step.index;
    // The links are hidden while the new texts are laid out and shown again by a posted
    // message; the window lays them out before it paints next.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    w->host().layoutIfPending();
    for (const wchar_t* name : names) {
      const RECT was = leftToRight[name], now = w->FindControl(name)->pos();
      const LONG left = step.rightToLeft ? client.right - was.right : was.left;
      EXPECT_EQ(now.left, left) << qvui::narrow(name) << " in language " << step.index;
      EXPECT_EQ(now.right - now.left, was.right - was.left) << qvui::narrow(name);
      EXPECT_EQ(now.top, was.top) << qvui::narrow(name);
    }
  }
  w->Finish();
}

// Answers the next message box of this thread from inside its own modal loop (a thread
// timer runs there): notes the taskbar's state while it shows, then closes it with `code`.
struct BoxAnswer {
  std::shared_ptr<TaskbarLog> taskbar;
  UINT code = 0;
  std::string stateWhileOpen;
  bool answered = false;
  UINT_PTR timer = 0;
};
BoxAnswer* g_boxAnswer = nullptr;

void CALLBACK answerBox(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_boxAnswer || g_boxAnswer->answered) return;
  HWND hwnd = FindWindowW(L"MESSAGEBOX_UI_Frame", nullptr);
  auto* box = hwnd && IsWindowVisible(hwnd) ? dynamic_cast<MessageBoxWnd*>(qvui::WindowBase::FromHandle(hwnd)) : nullptr;
  if (!box) return;
  g_boxAnswer->stateWhileOpen = g_boxAnswer->taskbar->lastState();
  g_boxAnswer->answered = true;
  KillTimer(nullptr, g_boxAnswer->timer);
  box->Close(g_boxAnswer->code);
}

// The taskbar button follows the run: normal with the bar's value while bytes flow, paused
// while the network box asks about a retry, normal again after Retry, cleared at the end.
TEST(MainWindowTaskbar, FollowsTheDownloadThroughARetryAndClearsAtTheEnd) {
  auto script = std::make_shared<Script>();
  auto answered = std::make_shared<RetryAnswer>(RetryAnswer::NotOffered);
  auto goOn = std::make_shared<Signal>();
  auto flowed = std::make_shared<Signal>();
  script->body = [answered, goOn, flowed](InstallView& view, const InstallRunInputs&) {
    view.ShowDownloadProgress(0, 1000);
    view.ShowDownloadProgress(250, 1000);
    flowed->set();
    goOn->wait(60000);
    *answered = view.OfferRetry(MessageKind::InternetTimeout);
    view.ShowDownloadProgress(600, 1000);
    view.ShowDownloadProgress(1000, 1000);
    view.ShowInstallProgress(95);
    view.ShowInstallProgress(100);
    view.StopCarousel();
    view.EndInstall();
    return 0;
  };
  auto taskbar = std::make_shared<TaskbarLog>();
  EndState end;
  ProbeWindow* w = openReady(script, end, taskbar);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(taskbar->calls.empty()) << "progress before a run";
  ASSERT_EQ(w->StartInstall(), 0);
  ASSERT_TRUE(flowed->wait(60000));
  ASSERT_TRUE(pumpUntil([&] { return taskbar->lastState() == "normal"; }));
  // The bar's value: a quarter of the download's share, whatever the record's downloader type.
  ASSERT_TRUE(pumpUntil([&] {
    return std::find_if(taskbar->calls.begin(), taskbar->calls.end(), [](const std::string& c) {
             return c == "value 22/100" || c == "value 30/100";
           }) != taskbar->calls.end();
  }));
  BoxAnswer answer;
  answer.taskbar = taskbar;
  answer.code = MessageBoxWnd::kRetry;
  g_boxAnswer = &answer;
  answer.timer = SetTimer(nullptr, 0, 20, answerBox);
  const std::size_t beforeBox = taskbar->calls.size();
  goOn->set();
  ASSERT_TRUE(pumpUntil([&] { return end.seen; }));
  g_boxAnswer = nullptr;
  ASSERT_TRUE(answer.answered);
  EXPECT_EQ(answer.stateWhileOpen, "paused");
  ASSERT_LT(beforeBox, taskbar->calls.size());
  EXPECT_EQ(taskbar->calls[beforeBox], "state paused");
  const std::size_t beforeRetry = beforeBox + 1;
  EXPECT_EQ(*answered, RetryAnswer::Now);
  // After Retry: normal, the values only grow, and the end clears the button.
  const std::vector<std::string> after(taskbar->calls.begin() + static_cast<long>(beforeRetry), taskbar->calls.end());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), "state normal");
  EXPECT_EQ(after.back(), "state none");
  int last = -1;
  for (const std::string& c : taskbar->calls) {
    if (c.rfind("value ", 0) != 0) continue;
    const int v = std::atoi(c.c_str() + 6);
    EXPECT_GE(v, last) << c;
    last = v;
  }
  EXPECT_EQ(last, 100);
  w->Finish();
}

TEST(MainWindowTaskbar, AFailedRunKeepsTheErrorMark) {
  auto script = std::make_shared<Script>();
  script->body = [](InstallView& view, const InstallRunInputs&) {
    view.ShowDownloadProgress(500, 1000);
    view.ShowInstallFailed();
    view.StopCarousel();
    view.EndInstall();
    return -1;
  };
  auto taskbar = std::make_shared<TaskbarLog>();
  EndState end;
  ProbeWindow* w = openReady(script, end, taskbar);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->StartInstall(), 0);
  ASSERT_TRUE(pumpUntil([&] { return end.seen; }));
  EXPECT_NE(std::find(taskbar->calls.begin(), taskbar->calls.end(), "state normal"), taskbar->calls.end());
  EXPECT_EQ(taskbar->lastState(), "error");
  w->Finish();
}

// The running page's download status as people see it (build/win64/gallery/main-window):
// just started (bytes, no time yet), steady (bytes and time left) and nearly done, in a few
// languages. The script reports a steady rate against the clock; the test waits for each
// text to show, not for a time.
TEST(MainWindowGallery, RunningPageStatusWhileDownloading) {
  const std::wstring dir = qvui::widen(KROVLIN_WINDOW_GALLERY);
  CreateDirectoryW(dir.substr(0, dir.find_last_of(L"\\/")).c_str(), nullptr);
  CreateDirectoryW(dir.c_str(), nullptr);
  constexpr std::int64_t kMiB = 1024 * 1024;
  const struct {
    const char* tag;
    int index;
  } languages[] = {{"en", 0}, {"de", 4}, {"ja", 1}, {"ar", 8}, {"fr", 5}};
  const struct {
    const char* state;
    std::int64_t from;  // bytes already there (a resumed download)
    std::int64_t perSecond;
    bool waitForTimeLeft;
  } runs[] = {{"steady", 3 * kMiB, 600 * 1024, true}, {"nearly-done", 84 * kMiB, 100 * 1024, true}};
  for (const auto& l : languages) {
    for (const auto& r : runs) {
      SCOPED_TRACE(std::string(l.tag) + " " + r.state);
      auto script = std::make_shared<Script>();
      const std::int64_t from = r.from, perSecond = r.perSecond;
      script->body = [script, from, perSecond](InstallView& view, const InstallRunInputs&) {
        const DWORD start = GetTickCount();
        for (;;) {
          const std::int64_t done = from + perSecond * static_cast<std::int64_t>(GetTickCount() - start) / 1000;
          view.ShowDownloadProgress(std::min(done, 85 * kMiB), 85 * kMiB);
          if (script->stop.wait(50)) return -1;
        }
      };
      EndState end;
      ProbeWindow* w = openReady(script, end);
      ASSERT_NE(w, nullptr);
      auto* combo = w->Find<qvui::Combo>(L"language_combox");
      ASSERT_NE(combo, nullptr);
      combo->selectItem(l.index);
      ASSERT_EQ(w->languageIndex(), l.index);
      ASSERT_EQ(w->StartInstall(), 0);
      qvui::Control* status = w->FindControl(L"download_status");
      ASSERT_NE(status, nullptr);
      auto snap = [&](const std::string& name) {
        EXPECT_TRUE(qvui::saveWindowPng(*w, dir + L"\\running-" + qvui::widen(l.tag) + L"-" + qvui::widen(name) + L".png"))
            << name;
      };
      ASSERT_TRUE(pumpUntil([&] { return !status->text().empty(); }));
      if (r.from < 10 * kMiB) snap("started");
      // The time left follows the bytes once the rate is steady.
      ASSERT_TRUE(pumpUntil([&] { return status->text().find(L"\u00B7") != std::wstring::npos; }))
          << qvui::narrow(status->text());
      snap(r.state);
      w->Finish();
    }
  }
}

// The real window's states in a few languages, as pictures for people to look at
// (build/win64/gallery/main-window): home, both panels, running, ended.
TEST(MainWindowGallery, StatesOfTheRealWindow) {
  const std::wstring dir = qvui::widen(KROVLIN_WINDOW_GALLERY);
  CreateDirectoryW(dir.substr(0, dir.find_last_of(L"\\/")).c_str(), nullptr);
  CreateDirectoryW(dir.c_str(), nullptr);
  auto script = std::make_shared<Script>();
  auto halfway = std::make_shared<Signal>();
  auto goOn = std::make_shared<Signal>();
  script->body = [halfway, goOn](InstallView& view, const InstallRunInputs&) {
    view.ShowDownloadProgress(456, 900);  // about half way, whatever the downloader type
    halfway->set();
    goOn->wait(60000);
    view.ShowInstallProgress(100);
    view.StopCarousel();
    view.EndInstall();
    return 0;
  };
  EndState end;
  ProbeWindow* w = openReady(script, end);
  ASSERT_NE(w, nullptr);
  auto snap = [&](const std::string& name) {
    // Messages already posted (the links shown again after a language change) come first.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    EXPECT_TRUE(qvui::saveWindowPng(*w, dir + L"\\" + qvui::widen(name) + L".png")) << name;
  };
  auto* combo = w->Find<qvui::Combo>(L"language_combox");
  auto* panel = w->Find<qvui::TabLayout>(L"set_layout");
  ASSERT_TRUE(combo && panel);
  const struct {
    const char* tag;
    int index;
  } languages[] = {{"de", 4}, {"ja", 1}, {"ar", 8}, {"ru", 6}, {"en", 0}};
  for (const auto& l : languages) {
    combo->selectItem(l.index);  // raises "itemselect": the window applies the language
    ASSERT_EQ(w->languageIndex(), l.index);
    w->SetPanelExpanded(false);
    snap(std::string(l.tag) + "-home");
    w->SetPanelExpanded(true);
    panel->selectItem(1);
    snap(std::string(l.tag) + "-settings");
    panel->selectItem(0);
    snap(std::string(l.tag) + "-licence");
  }
  w->SetPanelExpanded(false);
  ASSERT_EQ(w->StartInstall(), 0);
  ASSERT_TRUE(halfway->wait(60000));
  auto* bar = w->Find<qvui::Progress>(L"install_progress");
  ASSERT_TRUE(pumpUntil([&] { return bar->value() > 0; }));
  snap("en-running");
  goOn->set();
  ASSERT_TRUE(pumpUntil([&] { return end.seen; }));
  snap("en-ended");
  w->Finish();
}

}  // namespace
