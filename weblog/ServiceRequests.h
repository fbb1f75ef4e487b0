// Requests to the reporting service and the answers it and its helpers give: the URL of each
// operation, the bootstrap file's base URL, the geolocation line and the installation GUID.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weblog {

// "%08d": 42 -> "00000042", -1 -> "-0000001".
std::string PaddedNumber(int value);

// The base URL with the path appended so that exactly one "/" separates them.
std::string JoinServiceUrl(std::string_view base, std::string_view pathAndQuery);

std::string QueryUserUrl(std::string_view base, std::string_view guid);
std::string QueryToolsUrl(std::string_view base, int languageId, int softwareId);
std::string QueryDownloaderUrl(std::string_view base, int languageId, int softwareId, int siteId);

struct UsageRecord {
  std::string userId;
  int operationId = 0;
  int softwareId = 0;
  std::string email;
  std::uint32_t useTimeSeconds = 0;  // sent empty while 0
  std::string country;
  std::string city;
  std::string publicIp;
  int languageId = 0;
  int result = 0;
  std::string resultData;
  int siteId = 0;
  std::string currentVersion;
  int activityId = 0;
  int versionId = 0;
};
std::string AddUserLogUrl(std::string_view base, const UsageRecord& record);

struct TextReport {
  std::string userId;
  int softwareId = 0;
  std::string email;
  std::string publicIp;
  std::string content;
  std::string uploadId;
};
std::string ReportLogUrl(std::string_view base, const TextReport& report);

// The bootstrap file names the service's base URL. Only a body that is, once surrounding
// blanks and line ends are trimmed, one absolute http(s) URL without spaces or control
// characters is taken; anything else gives nullopt (the caller keeps its default). httpsOnly
// (release builds): an http URL is refused as well.
std::optional<std::string> ServiceUrlFromBootstrap(std::string_view body, bool httpsOnly = false);

// One comma-separated geolocation answer (possibly several appended ones).
struct GeoLocation {
  std::string publicIp;
  std::string country;
  std::string city;
};
bool GeolocationSucceeded(std::string_view answer);
// Country: between the 1st and 2nd comma; city: between the 5th and 6th; public IP: after the
// last comma (line ends trimmed). Missing commas give empty fields; each field keeps at most
// 255 bytes.
GeoLocation ParseGeolocation(std::string_view answer);

// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X".
std::string FormatGuid(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3, const std::uint8_t data4[8]);

}  // namespace weblog
