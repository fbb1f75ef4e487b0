// The finished page ("InstallFinished.xml"): the start button and the result text.
#pragma once

namespace qvui {
class Control;
class WindowBase;
}  // namespace qvui

class FinishedPage {
 public:
  void Attach(qvui::WindowBase& window);
  // "Install failed, please install again!", and nothing to start.
  void ShowFailed();

 private:
  qvui::Control* result_ = nullptr;
  qvui::Control* start_ = nullptr;
};
