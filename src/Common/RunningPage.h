// The running page ("InstallRunning.xml"): the carousel, the progress bar, the progress
// text ("install_label", filled from the language's template) and, while the download runs,
// its bytes and time left ("download_status").
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Common/DownloadStatus.h"

class ImageCarousel;

namespace qvui {
class Control;
class Progress;
class WindowBase;
}  // namespace qvui

class RunningPage {
 public:
  RunningPage();
  ~RunningPage();
  RunningPage(const RunningPage&) = delete;
  RunningPage& operator=(const RunningPage&) = delete;

  void Attach(qvui::WindowBase& window);

  // The progress template of a newly applied language.
  void TakeTexts(const std::map<std::wstring, std::wstring>& texts);
  const std::wstring& progressTemplate() const { return progressTemplate_; }

  // The text at `percent`, the bar as it is.
  void ShowPercent(double percent);
  // The text at `percent`, the bar at `percent` truncated; no download status.
  void ShowInstallProgress(double percent);
  // The download's share of the whole, as the downloader type counts it, and its bytes and
  // time left, measured from tickMs on (the tick count of this report).
  void ShowDownloadProgress(std::int64_t done, std::int64_t total, int downloaderType, std::uint32_t tickMs);
  // The download paused (a retry): its rate is measured anew when it goes on.
  void DownloadPaused() { timeLeft_.Reset(); }
  // The bar's value, 0 to 100.
  int barValue() const;

  // Made when the first run starts; the captions in the display language's font.
  void StartCarousel(int languageIndex, int softwareId);
  void StopCarousel();
  // WM_TIMER and "selectchanged" of the window; true when they were the carousel's.
  bool OnTimer(UINT_PTR id);
  void OnSelectChanged(qvui::Control* sender);

 private:
  qvui::WindowBase* window_ = nullptr;
  qvui::Progress* bar_ = nullptr;
  qvui::Control* label_ = nullptr;
  qvui::Control* status_ = nullptr;
  std::wstring progressTemplate_;
  downloadstatus::Words words_;
  downloadstatus::TimeLeft timeLeft_;
  int carouselImages_ = 0;
  std::unique_ptr<ImageCarousel> carousel_;
};
