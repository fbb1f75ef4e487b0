// A window for tests: any layout, every notification recorded with the state its sender
// had when it arrived, and helpers that drive it with real window messages.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Utf8.h"
#include "win/Buttons.h"
#include "win/SkinArchive.h"
#include "win/WindowBase.h"
#include "support/WindowDriving.h"

namespace qvtest {

class TestWindow : public qvui::WindowBase {
 public:
  explicit TestWindow(std::wstring layout) : layout_(std::move(layout)) {}

  HWND open(HWND owner = nullptr, int dpi = 96) {
    SetDpiOverride(dpi);
    return Create(owner, L"toolkit test", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 600, 400);
  }

  // "type:sender" or "type:sender=state" for options and check boxes.
  std::vector<std::string> events;
  bool swallowMouse = false;
  int escapes = 0;
  int sysCommands = 0;

  void Notify(qvui::Notification& n) override {
    std::string line = qvui::narrow(n.type) + ":" + (n.sender ? qvui::narrow(n.sender->name()) : "");
    if (auto* o = dynamic_cast<qvui::Option*>(n.sender)) line += o->isSelected() ? "=1" : "=0";
    if (n.type == L"itemselect" || n.type == L"link") line += "#" + std::to_string(n.wParam);
    events.push_back(line);
    WindowBase::Notify(n);
  }

 protected:
  std::wstring GetWindowClassName() const override { return L"QvToolkitTestWindow"; }
  std::wstring GetSkinFile() const override { return layout_; }
  LRESULT HandleMessage(UINT msg, WPARAM, LPARAM, bool& handled) override {
    handled = swallowMouse && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP);
    return 0;
  }
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override {
    if (key != VK_ESCAPE) return FALSE;
    ++escapes;
    return TRUE;
  }
  LRESULT OnSysCommand(UINT, WPARAM wParam, LPARAM, bool& handled) override {
    handled = (wParam & 0xFFF0) == SC_CLOSE;
    if (handled) ++sysCommands;
    return 0;
  }

 private:
  std::wstring layout_;
};

// The skin the installer ships, read once per program.
inline std::shared_ptr<qvui::SkinArchive> shippedSkin() {
  static std::shared_ptr<qvui::SkinArchive> skin = qvui::SkinArchive::fromFile(qvui::widen(KROVLIN_SKIN_ZIP_PATH));
  return skin;
}

}  // namespace qvtest
