#include "install/InstallRunRules.h"

#include <cstdio>

namespace installrules {

EarlierDownloadAction DecideEarlierDownload(const EarlierDownload& found) {
  if (found.fromEmbeddedFile) return EarlierDownloadAction::Discard;
  if (found.recordFound && !found.recordMatches) return EarlierDownloadAction::Discard;
  if (!found.installerExists) return EarlierDownloadAction::Discard;
  // A complete download is kept by its record; an interrupted one needs its task file, or
  // the engine could not tell which of its bytes are real.
  if (found.recordFound) return EarlierDownloadAction::Keep;
  return found.taskFileExists ? EarlierDownloadAction::Keep : EarlierDownloadAction::Discard;
}

std::string DurationBucket(uint32_t elapsedMs) {
  const int s = static_cast<int>(elapsedMs / 1000);
  const int q = s / 10;
  const int r = s % 10;
  char text[64];
  if (s == 0) {
    std::snprintf(text, sizeof text, "%ds", q);
  } else if (r == 0) {
    std::snprintf(text, sizeof text, "[%d~%ds]", (q - 1) * 10 + 1, q * 10);
  } else {
    std::snprintf(text, sizeof text, "[%d~%ds]", q * 10 + 1, (q + 1) * 10);
  }
  return text;
}

float NextSimulatedProgress(float f) { return f >= 9.0f ? f + (10.0f - f) / 10.0f : f + 1.0f; }

}  // namespace installrules
