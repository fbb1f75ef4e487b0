/*
 * Attach finds the result text and the start button; ShowFailed sets a fixed failure message and
 * disables start, skipping missing controls.
 */
#include "Common/FinishedPage.h"

#include "win/Control.h"
#include "win/WindowBase.h"

void FinishedPage::Attach(qvui::WindowBase& window) {
  result_ = window.FindControl(L"finish_label");
  start_ = window.FindControl(L"start_app");
}

void FinishedPage::ShowFailed() {
  if (result_) result_->setText(L"Install failed, please install again!");
  if (start_) start_->setEnabled(false);
}
