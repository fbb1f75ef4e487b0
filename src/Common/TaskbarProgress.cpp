/*
 * Wraps the shell's ITaskbarList3 for one window. When the COM object cannot be made or its HrInit
 * fails, the pointer is emptied and every later call does nothing.
 */
#include "Common/TaskbarProgress.h"

#include <shobjidl.h>

#include "easylogging++.h"
#include "platform/win/ComPtr.h"

namespace {

class SystemTaskbarProgress final : public TaskbarProgress {
 public:
  explicit SystemTaskbarProgress(HWND window) : window_(window) {
    const HRESULT made = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                          list_.receiveVoid());
    // HrInit runs only after a successful creation; the logged value is the creation's result.
    if (FAILED(made) || FAILED(list_->HrInit())) {
      LOG(INFO) << " no taskbar progress: " << static_cast<unsigned long>(made);
      list_.reset();
    }
  }

  void SetState(State state) override {
    if (!list_) return;
    // The default stands for any value the switch does not name.
    TBPFLAG flag = TBPF_NOPROGRESS;
    switch (state) {
      case State::None: flag = TBPF_NOPROGRESS; break;
      case State::Normal: flag = TBPF_NORMAL; break;
      case State::Paused: flag = TBPF_PAUSED; break;
      case State::Error: flag = TBPF_ERROR; break;
    }
    list_->SetProgressState(window_, flag);
  }

  void SetValue(std::uint64_t done, std::uint64_t total) override {
    // Passed as given; the requests pass the bar's value out of 100.
    if (list_) list_->SetProgressValue(window_, done, total);
  }

 private:
  HWND window_;
  qv::platform::win::ComPtr<ITaskbarList3> list_;
};

}  // namespace

std::unique_ptr<TaskbarProgress> MakeSystemTaskbarProgress(HWND window) {
  return std::make_unique<SystemTaskbarProgress>(window);
}
