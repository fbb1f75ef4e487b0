// What the running page says about a download besides its percentage: the bytes done and
// the total in the display language's units ("12.4 MB of 85.0 MB") and, once the rate has
// settled, the time left ("about 2 min left"). Plain rules, fed with tick counts, so that
// they are tested without a window or a clock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace downloadstatus {

// The words of one display language, from its "install_page" entries. "%1" and "%2" mark
// where the figures go, so that each language puts them where its grammar wants them.
struct Words {
  std::wstring sizeOf = L"%1 of %2";  // download_size: done, total
  std::wstring kb = L"KB";            // download_unit_kb
  std::wstring mb = L"MB";            // download_unit_mb
  std::wstring gb = L"GB";            // download_unit_gb
  std::wstring decimal = L".";        // download_decimal
  std::wstring underMinute = L"less than a minute left";  // time_left_under_minute
  std::wstring minutes = L"about %1 min left";            // time_left_minutes
  std::wstring hours = L"about %1 h %2 min left";         // time_left_hours: hours, minutes
};

// The entries of a language's "install_page"; an entry that is missing keeps the English word.
Words WordsFrom(const std::map<std::wstring, std::wstring>& installPage);

// "%1" and "%2" of `text` replaced; any other "%" stays as written.
std::wstring Fill(const std::wstring& text, const std::wstring& first, const std::wstring& second = L"");

// Bytes done and the total, both in the total's unit (1024-based): below 1 MB whole KB,
// below 1 GB MB with one decimal, else GB with two. The done figure is cut, never rounded
// up, so that it reaches the total only when the download does. An unknown total (0 or
// less) gives the bytes done alone, in their own unit.
std::wstring SizeText(std::int64_t done, std::int64_t total, const Words& words);

// The minutes a time left shows as: 0 below 60 s ("less than a minute"), whole minutes
// (nearest, at least 1) below an hour, beyond it minutes by five. -1 for an unknown time.
std::int64_t MinutesFor(std::int64_t seconds);

// The text of a shown time left (MinutesFor); empty for -1.
std::wstring TimeLeftText(std::int64_t minutes, const Words& words);

// The time left from a smoothed rate. Samples come with the tick count (ms, 32-bit, may
// wrap) at which they were taken; the rate is an exponential average over about ten
// seconds, so a burst or a pause of a second barely moves it. The shown figure falls as
// the download goes on and rises only for a real slowdown: an estimate well above it for
// a while. So it never jumps back and forth between two neighbours.
class TimeLeft {
 public:
  static constexpr std::uint32_t kSteadyAfterMs = 5000;   // rate measured this long before any figure
  static constexpr std::uint32_t kAverageMs = 10000;      // time constant of the average
  static constexpr std::uint32_t kRiseAfterMs = 10000;    // a higher estimate must hold this long

  void Sample(std::uint32_t tickMs, std::int64_t done, std::int64_t total);
  // A pause without bytes that is no slowdown (a retry): the rate is measured anew.
  void Reset();
  // Minutes shown (0: less than a minute), -1 while unknown: no total, or not steady yet.
  std::int64_t ShownMinutes() const { return shown_; }
  // Seconds left by the current rate, -1 while unknown.
  std::int64_t EstimateSeconds() const { return estimate_; }

 private:
  bool started_ = false;
  std::uint32_t lastTick_ = 0;
  std::int64_t lastDone_ = 0;
  std::uint64_t measuredMs_ = 0;
  double rate_ = 0;  // bytes per millisecond
  std::int64_t estimate_ = -1;
  std::int64_t shown_ = -1;
  bool rising_ = false;
  std::uint64_t risingMs_ = 0;
};

// The whole status line: sizes, and the time left after them when it is known.
std::wstring StatusText(std::int64_t done, std::int64_t total, std::int64_t shownMinutes, const Words& words);

}  // namespace downloadstatus
