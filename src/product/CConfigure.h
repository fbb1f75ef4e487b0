// The product record: what this build installs, from the configuration service's answer or,
// when the service cannot be reached, from the embedded configure.xml. Loaded once, read-only
// afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IWebLog.h"
#include "product/ProductDocument.h"

class CConfigure {
 public:
  static constexpr int kNotLoaded = 1;
  static constexpr int kLoaded = 2;
  static constexpr int kSourceNone = 0;
  static constexpr int kSourceService = 1;
  static constexpr int kSourceFile = 2;

  // Creates its own reporting object for the service query.
  CConfigure(int downloaderId, int languageId, int siteId);
  ~CConfigure();
  CConfigure(const CConfigure&) = delete;
  CConfigure& operator=(const CConfigure&) = delete;

  // One service query, traced in serviceTrace.
  void getDownloaderInfo();
  // 1 and loaded from the service when serverText is a document with a root element, else 0.
  int parseDownloaderInfo();
  // The embedded labels; always ends loaded from the file. Returns 1.
  int loadFromFile(const productdoc::EmbeddedLabels& labels);
  void reset();
  // The record to the log, one line per field.
  void printContent() const;

  std::int32_t loadState = kNotLoaded;
  std::int32_t loadSource = kSourceNone;
  std::int64_t Filesize = 0;
  std::int32_t Downloader_id = 0;
  std::int32_t Software_id = 0;
  std::int32_t Site_id = 0;
  std::int32_t Language_id = 0;
  std::int32_t Downloader_type = 3;
  std::wstring Software_name;
  std::wstring Software_version;
  std::wstring Download_url;
  std::wstring Md5;
  std::wstring Process_name;
  std::wstring Install_url;
  std::wstring Banner_url;
  std::wstring Licensefile_url;
  std::wstring Extra_download_url;
  std::vector<std::wstring> downloadUrls;
  std::wstring Md5_extra;
  std::wstring Cnet_download_url;
  // Expected SHA-256 of the installer (64 hexadecimal digits), optional; when present it is
  // checked instead of the MD5 digests.
  std::wstring Sha256;
  IWebLog* webLog = nullptr;
  const char* serverText = nullptr;  // owned by webLog
  // The lines of "QV_GetDownloaderInfo.log", held until the work folder exists (the record
  // names that folder); configureLogging appends them there.
  std::string serviceTrace;

 private:
  void collectDownloadUrls();
};

// The loading sequence: up to three service attempts, then the embedded labels.
void LoadProductConfiguration(CConfigure& record, const productdoc::EmbeddedLabels& labels);

// The product record's three ids as the embedded labels give them.
struct ProductIds {
  int downloaderId = 0;
  int siteId = 0;
  int languageId = 0;
};
ProductIds ReadProductIds(const productdoc::EmbeddedLabels& labels);
