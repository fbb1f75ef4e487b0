// Shows a download's progress on a terminal: bar, percentage, speed and time left.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/DownloadProgressReceiver.h"

class ProgressBar final : public IDownloadProgressReceiver {
 public:
  // live: redraw on out while running (a terminal); otherwise stay silent until finish().
  ProgressBar(std::FILE* out, bool live);

  void ShowDownloadProgress(int64_t downloadedBytes, int64_t totalBytes) override;
  // Ends the live line.
  void finish();

 private:
  void draw(int64_t downloaded, int64_t total, uint32_t now);

  std::FILE* out_;
  bool live_;
  bool drawn_ = false;
  uint32_t lastDraw_ = 0;
  // Speed over a sliding window of samples.
  uint32_t windowTick_ = 0;
  int64_t windowBytes_ = -1;
  double speed_ = 0.0;
};
