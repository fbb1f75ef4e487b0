#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/DownloadStatus.h"

using namespace downloadstatus;

namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;
constexpr std::int64_t kGiB = 1024 * kMiB;

Words German() {
  return WordsFrom({{L"download_size", L"%1 von %2"},
                    {L"download_decimal", L","},
                    {L"time_left_minutes", L"noch etwa %1 Min."},
                    {L"time_left_hours", L"noch etwa %1 Std. %2 Min."}});
}

Words French() {
  return WordsFrom({{L"download_size", L"%1 sur %2"},
                    {L"download_unit_kb", L"Ko"},
                    {L"download_unit_mb", L"Mo"},
                    {L"download_unit_gb", L"Go"},
                    {L"download_decimal", L","}});
}

// The figures' blank is a no-break one: a figure never parts from its unit.
std::wstring plain(std::wstring text) {
  for (wchar_t& c : text)
    if (c == L'\u00A0') c = L' ';
  return text;
}

}  // namespace

TEST(DownloadStatus, SizesInTheTotalsUnitAndTheLanguagesWords) {
  struct Case {
    std::int64_t done, total;
    Words words;
    const wchar_t* text;
  };
  const Words en;
  const Case cases[] = {
      {0, 85 * kMiB, en, L"0.0 MB of 85.0 MB"},
      {static_cast<std::int64_t>(12.45 * kMiB), 85 * kMiB, en, L"12.4 MB of 85.0 MB"},  // done is cut
      {85 * kMiB - 1, 85 * kMiB, en, L"84.9 MB of 85.0 MB"},  // never the total before the end
      {85 * kMiB, 85 * kMiB, en, L"85.0 MB of 85.0 MB"},
      {kMiB, 85 * kMiB + 60 * kKiB, en, L"1.0 MB of 85.1 MB"},  // the total is rounded
      {300 * kKiB, 800 * kKiB + 600, en, L"300 KB of 801 KB"},  // below 1 MB: whole KB
      {kGiB / 2, 3 * kGiB + 6 * kMiB, en, L"0.50 GB of 3.01 GB"},
      {12 * kMiB + 400 * kKiB, 85 * kMiB, German(), L"12,3 MB von 85,0 MB"},
      {12 * kMiB + 400 * kKiB, 85 * kMiB, French(), L"12,3 Mo sur 85,0 Mo"},
      // An unknown length: the bytes done alone, in their own unit.
      {12 * kMiB + 400 * kKiB, 0, en, L"12.3 MB"},
      {500, -1, en, L"0 KB"},
      {2 * kGiB, -1, French(), L"2,00 Go"},
      // More than the total (a length that changed): never beyond it.
      {90 * kMiB, 85 * kMiB, en, L"85.0 MB of 85.0 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain(SizeText(c.done, c.total, c.words)), c.text) << c.done << " " << c.total;
}

TEST(DownloadStatus, TimeLeftRoundsToWhatAReaderNeeds) {
  struct Case {
    std::int64_t seconds;
    std::int64_t minutes;
    const wchar_t* english;
    const wchar_t* german;
  };
  const Case cases[] = {
      {-1, -1, L"", L""},
      {0, 0, L"less than a minute left", L"less than a minute left"},  // German file's word missing: English
      {59, 0, L"less than a minute left", L"less than a minute left"},
      {60, 1, L"about 1 min left", L"noch etwa 1 Min."},
      {89, 1, L"about 1 min left", L"noch etwa 1 Min."},
      {90, 2, L"about 2 min left", L"noch etwa 2 Min."},
      {59 * 60 + 29, 59, L"about 59 min left", L"noch etwa 59 Min."},
      {59 * 60 + 30, 60, L"about 1 h 0 min left", L"noch etwa 1 Std. 0 Min."},
      {3600 + 7 * 60, 65, L"about 1 h 5 min left", L"noch etwa 1 Std. 5 Min."},  // by five minutes
      {3600 + 8 * 60, 70, L"about 1 h 10 min left", L"noch etwa 1 Std. 10 Min."},
      {3 * 3600 + 59 * 60, 240, L"about 4 h 0 min left", L"noch etwa 4 Std. 0 Min."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MinutesFor(c.seconds), c.minutes) << c.seconds;
    EXPECT_EQ(TimeLeftText(MinutesFor(c.seconds), Words()), c.english) << c.seconds;
    EXPECT_EQ(TimeLeftText(MinutesFor(c.seconds), German()), c.german) << c.seconds;
  }
  EXPECT_EQ(plain(StatusText(12 * kMiB + 400 * kKiB, 85 * kMiB, 2, Words())),
            L"12.3 MB of 85.0 MB  \u00B7  about 2 min left");
  EXPECT_EQ(plain(StatusText(12 * kMiB, 85 * kMiB, -1, Words())), L"12.0 MB of 85.0 MB");
  // No length, no time left, whatever an earlier figure was.
  EXPECT_EQ(plain(StatusText(12 * kMiB, 0, 5, Words())), L"12.0 MB");
  // Placeholders are the language's to place; other per-cent signs stay.
  EXPECT_EQ(Fill(L"%2 中 %1", L"a", L"b"), L"b 中 a");
  EXPECT_EQ(Fill(L"100% %3 %", L"a"), L"100% %3 %");
}

// A download of 60 MiB at a steady 100 KiB per second (10 minutes), sampled every 50 ms.
class TimeLeftTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kTotal = 60 * kMiB;
  // Runs ms of download at bytesPerSecond; returns the minutes shown after each second.
  std::vector<std::int64_t> run(std::uint32_t ms, std::int64_t bytesPerSecond, std::int64_t total = kTotal) {
    std::vector<std::int64_t> shown;
    for (std::uint32_t t = 0; t < ms; t += 50) {
      tick_ += 50;
      done_ += bytesPerSecond / 20;
      left_.Sample(tick_, done_, total);
      if ((t + 50) % 1000 == 0) shown.push_back(left_.ShownMinutes());
    }
    return shown;
  }
  TimeLeft left_;
  std::uint32_t tick_ = 0xFFFFF000u;  // the tick count wraps during the download
  std::int64_t done_ = 0;
};

TEST_F(TimeLeftTest, UnknownUntilTheRateIsSteadyThenFallsWithoutGoingBack) {
  left_.Sample(tick_, 0, kTotal);
  const auto first = run(4000, 100 * kKiB);
  for (std::int64_t m : first) EXPECT_EQ(m, -1) << "a figure before the rate was steady";
  const auto rest = run(600000, 100 * kKiB);
  ASSERT_GT(rest[1], 0);
  EXPECT_NEAR(static_cast<double>(rest[1]), 10.0, 1.0);
  for (std::size_t i = 1; i < rest.size(); ++i) ASSERT_LE(rest[i], rest[i - 1]) << "went back up at " << i << " s";
  // Nearly done: less than a minute.
  EXPECT_EQ(rest[rest.size() - 10], 0);
}

TEST_F(TimeLeftTest, ABurstOrABriefPauseDoesNotMoveTheFigure) {
  left_.Sample(tick_, 0, kTotal);
  run(20000, 100 * kKiB);
  const std::int64_t before = left_.ShownMinutes();
  ASSERT_GT(before, 0);
  // Two seconds of nothing, then a second four times as fast.
  run(2000, 0);
  EXPECT_EQ(left_.ShownMinutes(), before);
  run(1000, 400 * kKiB);
  EXPECT_GE(left_.ShownMinutes(), before - 1);
  EXPECT_LE(left_.ShownMinutes(), before);
}

TEST_F(TimeLeftTest, ALastingSlowdownShowsOnceItHolds) {
  left_.Sample(tick_, 0, kTotal);
  run(20000, 200 * kKiB);  // about 5 min
  const std::int64_t fast = left_.ShownMinutes();
  ASSERT_GT(fast, 0);
  // A quarter of the speed from now on: the estimate climbs; the figure follows only once the
  // slower rate has held a while, and then never swings back.
  const auto slow = run(60000, 50 * kKiB);
  EXPECT_EQ(slow.front(), fast);
  EXPECT_GE(slow.back(), fast * 3);
  std::size_t rises = 0;
  for (std::size_t i = 1; i < slow.size(); ++i) rises += slow[i] > slow[i - 1];
  EXPECT_LE(rises, 3u) << "the figure climbed in small steps";
}

TEST_F(TimeLeftTest, UnknownLengthAndAResetMeasureAnew) {
  left_.Sample(tick_, 0, 0);
  EXPECT_EQ(run(20000, 100 * kKiB, 0).back(), -1);
  left_.Sample(tick_, done_, kTotal);
  run(20000, 100 * kKiB);
  const std::int64_t shown = left_.ShownMinutes();
  ASSERT_GE(shown, 0);
  // A retry: a long pause that is not the rate; the figure stays until it is measured again.
  left_.Reset();
  tick_ += 60000;
  left_.Sample(tick_, done_, kTotal);
  EXPECT_EQ(left_.EstimateSeconds(), -1);
  EXPECT_EQ(left_.ShownMinutes(), shown);
  run(6000, 100 * kKiB);
  EXPECT_GE(left_.EstimateSeconds(), 0);
  EXPECT_LE(left_.ShownMinutes(), shown);
}
