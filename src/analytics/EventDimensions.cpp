/*
 * Builds the custom-dimension text of analytics events and the label for download durations. Site
 * ids map to a traffic type and a channel through fixed tables, and only site 106 consults the
 * download URL, by a case-insensitive substring match. DimensionText joins the four values in
 * order, unencoded.
 */
#include "analytics/EventDimensions.h"

#include <cstdio>

namespace eventdims {

std::string TrafficType(int siteId) { return (siteId == 106 || siteId == 116) ? "PPC" : "SEO"; }

namespace {
// Only the bytes A to Z change, with no locale involved, so the bytes of UTF-8 sequences pass
// through untouched.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Sarn is tested first, so a URL holding both markers gives "Sarn". A marker must be followed by
// "_" or ".": "setup_SARN.exe" matches "_sarn.", but "setup_sarnx.exe" gives "QVNET".
std::string channelOfSite106(std::string_view downloadUrl) {
  const std::string url = asciiLower(downloadUrl);
  auto has = [&](const char* needle) { return url.find(needle) != std::string::npos; };
  if (has("_sarn_") || has("_sarn.")) return "Sarn";
  if (has("_pelko_") || has("_pelko.")) return "Pelko";
  return "QVNET";
}
}  // namespace

std::string Channel(int siteId, std::string_view downloadUrl) {
  switch (siteId) {
    case 101: return "QV";
    case 102: return "Mirquen";
    case 103: return "Brix";
    case 105: return "Dorp";
    case 106: return channelOfSite106(downloadUrl);
    case 111: return "Lumbrevia";
    case 114: return "ZQ";
    case 116: return "ZQNET";
    case 118: return "YOLM";
    case 123: return "Vesmin";
    // An unlisted id is reported as its decimal text, so 999 gives "999".
    default: return std::to_string(siteId);
  }
}

std::string DimensionText(std::string_view versionText, int siteId, std::string_view downloadUrl,
                          std::string_view productName) {
  std::string text = "&cd1=";
  text += versionText;
  text += "&cd2=" + TrafficType(siteId);
  text += "&cd3=" + Channel(siteId, downloadUrl);
  text += "&cd4=";
  text += productName;
  return text;
}

// Bands are closed and end at a multiple of ten. For 20, q=2 and r=0 give [11~20s]; for 1,
// [1~10s]. Zero is handled first because q=0 with r=0 would compute q-1 below zero. The 64-bit
// values hold 4294967295, which gives [4294967291~4294967300s].
std::string DownloadTimeBucket(std::uint32_t seconds) {
  char buf[48];
  if (seconds == 0) {
    std::snprintf(buf, sizeof buf, "%ds", 0);
    return buf;
  }
  const unsigned long long q = seconds / 10, r = seconds % 10;
  const unsigned long long low = r == 0 ? (q - 1) * 10 + 1 : q * 10 + 1;
  const unsigned long long high = r == 0 ? q * 10 : (q + 1) * 10;
  std::snprintf(buf, sizeof buf, "[%llu~%llus]", low, high);
  return buf;
}

}  // namespace eventdims
