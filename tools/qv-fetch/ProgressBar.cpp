/*
 * Draws a one-line text progress bar that overwrites itself with a carriage return.
 * ShowDownloadProgress samples the byte count to keep a speed estimate and redraws at most once
 * per 200 ms, and finish ends the line. When the bar is not live, nothing is ever written.
 */
#include "ProgressBar.h"

#include "platform/Ticks.h"

namespace {
constexpr uint32_t kRedrawMs = 200;
constexpr uint32_t kSpeedWindowMs = 1000;
constexpr int kBarWidth = 30;
}  // namespace

ProgressBar::ProgressBar(std::FILE* out, bool live) : out_(out), live_(live) {}

void ProgressBar::ShowDownloadProgress(int64_t downloaded, int64_t total) {
  if (!live_) return;
  const uint32_t now = qv::platform::tickCount();
  // The first sample opens the speed window. Until a full second has passed, speed_ stays 0 and
  // the time left shows as --:--.
  if (windowBytes_ < 0) {
    windowBytes_ = downloaded;
    windowTick_ = now;
  }
  const uint32_t span = qv::platform::tickDiff(now, windowTick_);
  if (span >= kSpeedWindowMs) {
    // Bytes per second over the window: 3 MiB in 1500 ms gives 2097152, shown as 2.00 MiB/s.
    speed_ = static_cast<double>(downloaded - windowBytes_) * 1000.0 / span;
    windowBytes_ = downloaded;
    windowTick_ = now;
  }
  if (drawn_ && qv::platform::tickDiff(now, lastDraw_) < kRedrawMs) return;
  draw(downloaded, total, now);
}

void ProgressBar::draw(int64_t downloaded, int64_t total, uint32_t now) {
  lastDraw_ = now;
  drawn_ = true;
  double fraction = total > 0 ? static_cast<double>(downloaded) / static_cast<double>(total) : 0.0;
  if (fraction > 1.0) fraction = 1.0;
  if (fraction < 0.0) fraction = 0.0;
  char bar[kBarWidth + 1];
  const int filled = static_cast<int>(fraction * kBarWidth);
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  char left[32] = "--:--";
  if (speed_ > 0.0 && total > downloaded) {
    const long long seconds = static_cast<long long>(static_cast<double>(total - downloaded) / speed_);
    std::snprintf(left, sizeof left, "%lld:%02lld", seconds / 60, seconds % 60);
  }
  std::fprintf(out_, "\r[%s] %5.1f%%  %7.2f MiB/s  left %s ", bar, fraction * 100.0, speed_ / 1048576.0, left);
  std::fflush(out_);
}

void ProgressBar::finish() {
  if (live_ && drawn_) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
}
