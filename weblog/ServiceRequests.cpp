/*
 * Builds the service's request URLs and reads its plain-text answers. Each URL is a base joined
 * with one slash to a path and query whose values all go through UrlEncode, with numbers padded to
 * eight digits. ServiceUrlFromBootstrap vets a base address received as text, and ParseGeolocation
 * picks fields out of a comma-separated answer.
 */
#include "ServiceRequests.h"

#include <algorithm>
#include <cstdio>

#include "UrlEncode.h"

namespace weblog {

std::string PaddedNumber(int value) {
  char buf[16];
  // Pads to a width of eight characters: 42 gives 00000042 and -5 gives -0000005. Values with nine
  // or more digits are not cut.
  std::snprintf(buf, sizeof buf, "%08d", value);
  return buf;
}

std::string JoinServiceUrl(std::string_view base, std::string_view pathAndQuery) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string url(base);
  if (pathAndQuery.empty() || pathAndQuery.front() != '/') url += '/';
  url += pathAndQuery;
  return url;
}

namespace {
// Every value goes through the encoder; numbers and GUIDs come out unchanged.
std::string num(int value) { return UrlEncode(PaddedNumber(value)); }
}  // namespace

std::string QueryUserUrl(std::string_view base, std::string_view guid) {
  return JoinServiceUrl(base, "/QueryUser?guid=" + UrlEncode(guid));
}

std::string QueryToolsUrl(std::string_view base, int languageId, int softwareId) {
  return JoinServiceUrl(base, "/QueryTools?LanguageId=" + num(languageId) + "&SoftWareID=" + num(softwareId));
}

std::string QueryDownloaderUrl(std::string_view base, int languageId, int softwareId, int siteId) {
  return JoinServiceUrl(base, "/QueryDownloader?LanguageId=" + num(languageId) + "&SoftWareID=" + num(softwareId) +
                                  "&SiteID=" + num(siteId));
}

std::string AddUserLogUrl(std::string_view base, const UsageRecord& r) {
  // A use time of zero is sent as an empty value rather than 0.
  const std::string useTime = r.useTimeSeconds ? std::to_string(r.useTimeSeconds) : std::string();
  std::string q = "/AddUserLog?USER_ID=" + UrlEncode(r.userId);
  q += "&OP_ID=" + num(r.operationId);
  q += "&SoftWareID=" + num(r.softwareId);
  q += "&RegEmail=" + UrlEncode(r.email);
  q += "&UseTime=" + UrlEncode(useTime);
  q += "&Location=" + UrlEncode(r.country);
  q += "&City=" + UrlEncode(r.city);
  q += "&OutIP=" + UrlEncode(r.publicIp);
  q += "&LanguageId=" + num(r.languageId);
  q += "&Result=" + num(r.result);
  q += "&ResultData=" + UrlEncode(r.resultData);
  q += "&SiteID=" + num(r.siteId);
  q += "&CurVersion=" + UrlEncode(r.currentVersion);
  q += "&ActivityID=" + num(r.activityId);
  q += "&VersionID=" + num(r.versionId);
  return JoinServiceUrl(base, q);
}

std::string ReportLogUrl(std::string_view base, const TextReport& r) {
  std::string q = "/ReportLog?USER_ID=" + UrlEncode(r.userId);
  q += "&SoftWareID=" + num(r.softwareId);
  q += "&Email=" + UrlEncode(r.email);
  q += "&OutIP=" + UrlEncode(r.publicIp);
  q += "&Content=" + UrlEncode(r.content);
  q += "&UploadID=" + UrlEncode(r.uploadId);
  return JoinServiceUrl(base, q);
}

std::optional<std::string> ServiceUrlFromBootstrap(std::string_view body, bool httpsOnly) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!body.empty() && blank(body.front())) body.remove_prefix(1);
  while (!body.empty() && blank(body.back())) body.remove_suffix(1);

  std::string_view rest;
  // Only http and https are accepted; with httpsOnly, an http address is refused.
  if (body.substr(0, 7) == "http://" && !httpsOnly) rest = body.substr(7);
  else if (body.substr(0, 8) == "https://") rest = body.substr(8);
  else return std::nullopt;
  // A host must follow the scheme.
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return std::nullopt;
  // Any space or control character, including one inside the address, refuses the whole text, so a
  // body of several lines fails.
  for (unsigned char c : body) {
    if (c <= 0x20 || c == 0x7F) return std::nullopt;
  }
  return std::string(body);
}

bool GeolocationSucceeded(std::string_view answer) { return answer.find("success") != std::string_view::npos; }

GeoLocation ParseGeolocation(std::string_view answer) {
  constexpr std::size_t kFieldLimit = 255;
  auto between = [&](int first, int second) -> std::string {
    // Text between comma number `first` and comma number `second` (1-based).
    std::size_t pos = std::string_view::npos, start = 0;
    int seen = 0;
    for (std::size_t i = 0; i < answer.size(); ++i) {
      if (answer[i] != ',') continue;
      ++seen;
      if (seen == first) start = i + 1;
      if (seen == second) {
        pos = i;
        break;
      }
    }
    if (pos == std::string_view::npos) return {};
    return std::string(answer.substr(start, std::min(pos - start, kFieldLimit)));
  };
  GeoLocation geo;
  geo.country = between(1, 2);
  geo.city = between(5, 6);
  // The public IP is everything after the last comma, without trailing line ends; with no comma it
  // stays empty.
  const std::size_t last = answer.rfind(',');
  if (last != std::string_view::npos) {
    std::string_view ip = answer.substr(last + 1);
    while (!ip.empty() && (ip.back() == '\n' || ip.back() == '\r')) ip.remove_suffix(1);
    geo.publicIp = std::string(ip.substr(0, kFieldLimit));
  }
  return geo;
}

// Writes the uppercase 36-character GUID text; buf of 40 holds it with its terminator.
std::string FormatGuid(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3, const std::uint8_t d[8]) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(data1),
                static_cast<unsigned>(data2), static_cast<unsigned>(data3), d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                d[7]);
  return buf;
}

}  // namespace weblog
