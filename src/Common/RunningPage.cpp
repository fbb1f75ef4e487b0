/*
 * Fills the running page's controls, which Attach finds by name; a control the skin lacks stays
 * null and every Show method then skips it. Texts come from the language's template and from
 * downloadstatus, and the bar from installpaths' share of the whole. The carousel is made on the
 * first StartCarousel and only restarted after that; timer and selection events reach it once it
 * exists.
 */
#include "Common/RunningPage.h"

#include <utility>

#include "Common/ImageCarousel.h"
#include "core/Template.h"
#include "easylogging++.h"
#include "install/InstallPaths.h"
#include "install/Localisation.h"
#include "win/Progress.h"
#include "win/WindowBase.h"

RunningPage::RunningPage() = default;
RunningPage::~RunningPage() = default;

void RunningPage::Attach(qvui::WindowBase& window) {
  window_ = &window;
  // Counted at attach, before any carousel exists, so that StartCarousel can size it later.
  carouselImages_ = ImageCarousel::CountImages(window.host().images());
  bar_ = window.Find<qvui::Progress>(L"install_progress");
  label_ = window.FindControl(L"install_label");
  status_ = window.FindControl(L"download_status");
}

void RunningPage::TakeTexts(const std::map<std::wstring, std::wstring>& texts) {
  // A language without "install_label" keeps the template it had.
  if (auto it = texts.find(L"install_label"); it != texts.end()) progressTemplate_ = it->second;
  words_ = downloadstatus::WordsFrom(texts);
}

void RunningPage::ShowPercent(double percent) {
  if (label_) label_->setText(qvui::formatTemplate(progressTemplate_, percent));
}

void RunningPage::ShowInstallProgress(double percent) {
  ShowPercent(percent);
  if (bar_) bar_->setValue(static_cast<int>(percent));
  // Cleared only when it has text, so the install phase's many reports don't set an empty text
  // again and again.
  if (status_ && !status_->text().empty()) status_->setText(L"");
}

void RunningPage::ShowDownloadProgress(std::int64_t done, std::int64_t total, int downloaderType, std::uint32_t tickMs) {
  const installpaths::Progress p = installpaths::DownloadProgress(done, total, downloaderType);
  ShowPercent(p.percent);
  if (bar_) bar_->setValue(p.bar);
  // Each report is a sample of time and bytes; a retry's Reset starts the rate over.
  timeLeft_.Sample(tickMs, done, total);
  if (status_) status_->setText(downloadstatus::StatusText(done, total, timeLeft_.ShownMinutes(), words_));
}

int RunningPage::barValue() const { return bar_ ? bar_->value() : 0; }

void RunningPage::StartCarousel(int languageIndex, int softwareId) {
  // Before Attach there is no window to draw on, so nothing starts.
  if (!window_) return;
  if (!carousel_) {
    CarouselOptions options;
    options.imageCount = carouselImages_;
    options.captionFont = uilang::CaptionFont(languageIndex);
    options.softwareId = softwareId;
    carousel_ = std::make_unique<ImageCarousel>(*window_, true, std::move(options));
    // The carousel is kept and started even when its images could not be drawn.
    if (!carousel_->Build()) LOG(INFO) << " carousel images could not be drawn";
  }
  carousel_->Start();
}

void RunningPage::StopCarousel() {
  if (carousel_) carousel_->Stop();
}

// False while no carousel exists, so the window handles the timer itself.
bool RunningPage::OnTimer(UINT_PTR id) { return carousel_ && carousel_->OnTimer(id); }

void RunningPage::OnSelectChanged(qvui::Control* sender) {
  if (carousel_) carousel_->OnSelectChanged(sender);
}
