// The reporting object: requests to the maker's reporting service (over WinINet), the
// installation identity in the registry, the geolocation look-up and the analytics event
// (over its one libcurl POST connection).
//
// An object has no lock of its own: its operations must not run on it from two threads at
// once, with one exception: SendEvent uses only the POST connection and the fixed settings,
// so it may run beside one of the other operations (never beside another SendEvent).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "HttpPoster.h"
#include "IWebLog.h"
#include "platform/win/WinInetGet.h"

namespace weblog {

struct WebLogSettings {
  std::string serviceBaseUrl;  // default base URL of the reporting service
  std::string bootstrapUrl;    // text file that may name another base URL
  std::string geolocationUrl;
  std::string collectorUrl;
  qv::platform::WinInetGetOptions get;
  HttpPoster::Options post;  // cookie jar hooks left empty: the files folder's "cloud" is used
  // The folder of the cookie jar "cloud" and of the log "Logs\.log": the installer's work
  // folder. It is used only while filesFolderUsable says so (null: always); an empty folder
  // means no files at all.
  std::wstring filesFolder;
  std::function<bool()> filesFolderUsable;

  // The build's settings; the files folder is the work folder of the embedded record's
  // download, used once it exists and only administrators can change it.
  static WebLogSettings Defaults();
};

class WebLog final : public IWebLog {
 public:
  WebLog();
  explicit WebLog(WebLogSettings settings);
  ~WebLog() = default;
  WebLog(const WebLog&) = delete;
  WebLog& operator=(const WebLog&) = delete;

  int AddUserLog(int operationId, int result, const char* resultData, int softwareId, int languageId, int siteId,
                 const char* currentVersion, const char* email, int activityId, int versionId) override;
  int GetUserIdentity(const char** guid, const char** userId) override;
  int QueryTools(const char** answer, int softwareId, int languageId) override;
  int QueryDownloader(const char** answer, int softwareId, int languageId, int siteId) override;
  int ReportLog(int softwareId, const char* email, const char* content, const char* uploadId) override;
  int SendEvent(const char* trackingId, const char* applicationName, const char* versionText, const char* category,
                const char* action, const char* label, const char* dimensions) override;

  // Steps of the identity, open for tests.
  int RefreshServiceUrl();
  int LoadIdentity();
  int CreateIdentity();
  int LocateByIp();

  const std::string& serviceBaseUrl() const { return baseUrl_; }
  const std::string& publicIp() const { return publicIp_; }
  const std::string& country() const { return country_; }
  const std::string& city() const { return city_; }
  std::uint32_t useTimeSeconds() const { return useTime_; }

 private:
  int get(const std::string& url, std::string& answer) const;
  // The files folder when it may be used now, else empty.
  std::wstring filesFolder() const;
  HttpPoster::Options posterOptions() const;
  // GET into `answer` up to `attempts` times until one succeeds (failed attempts may leave
  // part of an answer, which the next one appends to). An answer refused as too large or cut
  // at the request's deadline is not asked for again.
  int getWithRetries(const std::string& url, std::string& answer, int attempts) const;

  const WebLogSettings settings_;
  std::string guid_;
  std::string userId_;
  std::string publicIp_;
  std::string country_;
  std::string city_;
  std::uint32_t creationTick_ = 0;
  std::uint32_t useTime_ = 0;
  std::string softwareIdText_;
  std::string baseUrl_;
  std::string toolsText_;
  std::string downloaderText_;
  HttpPoster poster_;
};

}  // namespace weblog
