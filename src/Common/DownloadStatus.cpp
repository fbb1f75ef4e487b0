/*
 * Turns byte counts and tick-stamped samples into the running page's status line. SizeText takes
 * one unit from the total and formats both figures with Figure's integer arithmetic, and Fill puts
 * them into the language's template. MinutesFor rounds a time and TimeLeftText words it. TimeLeft
 * keeps a smoothed rate across Sample calls, and the minutes it shows rise only after a lasting
 * slowdown.
 */
#include "Common/DownloadStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace downloadstatus {

namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;
constexpr std::int64_t kGiB = 1024 * kMiB;

struct Unit {
  std::int64_t size;
  int decimals;
  const std::wstring* word;
};

Unit UnitFor(std::int64_t bytes, const Words& words) {
  if (bytes < kMiB) return {kKiB, 0, &words.kb};
  if (bytes < kGiB) return {kMiB, 1, &words.mb};
  return {kGiB, 2, &words.gb};
}

// bytes in unit with its decimals; cut toward zero, or rounded to the nearest.
std::wstring Figure(std::int64_t bytes, const Unit& unit, bool roundNearest, const Words& words) {
  const std::int64_t scale = unit.decimals == 0 ? 1 : unit.decimals == 1 ? 10 : 100;
  // In whole hundredths (or tenths) of the unit, in integers: no float rounding at the edges.
  const std::int64_t scaled = bytes < 0 ? 0 : bytes;
  // Example: 13,002,342 bytes in MiB with one decimal is 12 whole units, and the remainder 419,430
  // gives 4,194,300 / 1,048,576 = 3 tenths, so n = 123, shown as 12.3.
  std::int64_t n = scaled / unit.size * scale + (scaled % unit.size) * scale / unit.size;
  // Rounds up when twice the leftover fraction is at least one unit. In the example the leftover
  // 1,048,572 doubled exceeds 1,048,576, so a rounded total shows 12.4.
  if (roundNearest && (scaled % unit.size) * scale % unit.size * 2 >= unit.size) ++n;
  std::wstring text = std::to_wstring(n / scale);
  if (unit.decimals > 0) {
    // Restores leading zeros: n = 1205 at two decimals gives 12 and 05.
    std::wstring fraction = std::to_wstring(n % scale);
    while (static_cast<int>(fraction.size()) < unit.decimals) fraction.insert(0, 1, L'0');
    text += words.decimal + fraction;
  }
  return text + L"\u00A0" + *unit.word;
}

}  // namespace

Words WordsFrom(const std::map<std::wstring, std::wstring>& installPage) {
  Words w;
  auto take = [&](const wchar_t* name, std::wstring& into) {
    auto it = installPage.find(name);
    if (it != installPage.end() && !it->second.empty()) into = it->second;
  };
  take(L"download_size", w.sizeOf);
  take(L"download_unit_kb", w.kb);
  take(L"download_unit_mb", w.mb);
  take(L"download_unit_gb", w.gb);
  take(L"download_decimal", w.decimal);
  take(L"time_left_under_minute", w.underMinute);
  take(L"time_left_minutes", w.minutes);
  take(L"time_left_hours", w.hours);
  return w;
}

std::wstring Fill(const std::wstring& text, const std::wstring& first, const std::wstring& second) {
  std::wstring out;
  out.reserve(text.size() + first.size() + second.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // One pass: text put in from first or second is not scanned again, and %3 or a trailing %
    // stays literal.
    if (text[i] == L'%' && i + 1 < text.size() && (text[i + 1] == L'1' || text[i + 1] == L'2')) {
      out += text[i + 1] == L'1' ? first : second;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::wstring SizeText(std::int64_t done, std::int64_t total, const Words& words) {
  if (total <= 0) return Figure(done, UnitFor(done, words), false, words);
  const Unit unit = UnitFor(total, words);
  // Done is clamped to the total, so a count that overshoots never reads above it.
  return Fill(words.sizeOf, Figure(std::min(done, total), unit, false, words), Figure(total, unit, true, words));
}

std::int64_t MinutesFor(std::int64_t seconds) {
  if (seconds < 0) return -1;
  if (seconds < 60) return 0;
  // Nearest minute: 89 s gives 1, 90 s gives 2 and 3569 s gives 59. From 3570 s the five-minute
  // rounding takes over, and 5000 s gives 85.
  const std::int64_t minutes = (seconds + 30) / 60;
  if (minutes < 60) return minutes;
  return (seconds + 150) / 300 * 5;
}

std::wstring TimeLeftText(std::int64_t minutes, const Words& words) {
  if (minutes < 0) return L"";
  if (minutes == 0) return words.underMinute;
  if (minutes < 60) return Fill(words.minutes, std::to_wstring(minutes));
  return Fill(words.hours, std::to_wstring(minutes / 60), std::to_wstring(minutes % 60));
}

void TimeLeft::Reset() {
  started_ = false;
  measuredMs_ = 0;
  rate_ = 0;
  estimate_ = -1;
  rising_ = false;
  risingMs_ = 0;
  // What is shown stays until a new steady rate says otherwise.
}

void TimeLeft::Sample(std::uint32_t tickMs, std::int64_t done, std::int64_t total) {
  if (total <= 0) {
    // Unlike Reset, an unknown total also clears what is shown.
    estimate_ = shown_ = -1;
    return;
  }
  if (!started_) {
    started_ = true;
    lastTick_ = tickMs;
    lastDone_ = done;
    return;
  }
  // Unsigned subtraction survives the wrap: a last tick of 0xFFFFFF00 and a current one of 0x100
  // give 512 ms.
  const std::uint32_t elapsed = tickMs - lastTick_;  // modulo 2^32
  // Samples closer than this carry more noise than rate.
  if (elapsed < 250) return;
  const double instant = static_cast<double>(std::max<std::int64_t>(done - lastDone_, 0)) / elapsed;
  lastTick_ = tickMs;
  lastDone_ = done;
  // A long gap counts as one average's length, not as a wipe-out of the past.
  const double weight = 1.0 - std::exp(-static_cast<double>(std::min<std::uint32_t>(elapsed, kAverageMs)) / kAverageMs);
  rate_ = measuredMs_ == 0 ? instant : rate_ + weight * (instant - rate_);
  measuredMs_ += elapsed;
  if (measuredMs_ < kSteadyAfterMs || rate_ <= 0) {
    estimate_ = -1;
    return;
  }
  const std::int64_t left = std::max<std::int64_t>(total - done, 0);
  // The rate is in bytes per ms, so left / rate is in ms, rounded up to whole seconds.
  estimate_ = static_cast<std::int64_t>(std::ceil(static_cast<double>(left) / rate_ / 1000.0));
  const std::int64_t minutes = MinutesFor(estimate_);
  if (shown_ < 0 || minutes <= shown_) {
    shown_ = minutes;
    rising_ = false;
    return;
  }
  // Higher: only a clear and lasting slowdown shows.
  if (minutes < shown_ + std::max<std::int64_t>(2, shown_ / 4)) {
    rising_ = false;
    return;
  }
  if (!rising_) {
    // The first high sample only starts the timing; its own interval is not counted.
    rising_ = true;
    risingMs_ = 0;
    return;
  }
  risingMs_ += elapsed;
  if (risingMs_ >= kRiseAfterMs) {
    shown_ = minutes;
    rising_ = false;
  }
}

std::wstring StatusText(std::int64_t done, std::int64_t total, std::int64_t shownMinutes, const Words& words) {
  std::wstring text = SizeText(done, total, words);
  const std::wstring left = TimeLeftText(total > 0 ? shownMinutes : -1, words);
  if (!left.empty()) text += L"  \u00B7  " + left;
  return text;
}

}  // namespace downloadstatus
