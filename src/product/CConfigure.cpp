/*
 * Fills the product record from the configuration service's answer or, failing that, from the
 * embedded labels. LoadProductConfiguration drives it: up to three rounds of getDownloaderInfo
 * then parseDownloaderInfo, stopping once loaded or when the time budget is spent, then
 * loadFromFile as the fallback. serverText carries the raw answer from the query to the parse.
 * Both loaders end by appending the non-empty download addresses to downloadUrls.
 */
#include "product/CConfigure.h"

#include <windows.h>

#include <string>

#include "platform/Utf8.h"
#include "WebLogExports.h"
#include "product/WorkFiles.h"
#include "easylogging++.h"

namespace {

// The longest name kept, in UTF-16 units; a longer name is cut before the plain-name check, so a
// name just over this length still loads, shortened.
constexpr size_t kMaxSoftwareName = 259;

std::wstring fromUtf8(const std::string& text) { return qv::platform::fromUtf8(text); }
// Log lines are UTF-8: every name reads back whatever the system's code page.
std::string forLog(const std::wstring& text) { return qv::platform::toUtf8(text); }

}  // namespace

CConfigure::CConfigure(int downloaderId, int languageId, int siteId)
    : Downloader_id(downloaderId), Site_id(siteId), Language_id(languageId), webLog(CreateExportObj()) {}

CConfigure::~CConfigure() { DestroyExportObj(webLog); }

void CConfigure::getDownloaderInfo() {
  serviceTrace += "===before GetDownloaderInfo\r\n";
  const char* answer = nullptr;
  // Without a reporting object the status is -1 and answer stays null, so serverText becomes null
  // and the next parse fails.
  const int status = webLog ? webLog->QueryDownloader(&answer, Downloader_id, Language_id, Site_id) : -1;
  serviceTrace += "GetDownloaderInfo from server -- " + std::to_string(status) + "\r\n";
  serverText = answer;
}

int CConfigure::parseDownloaderInfo() {
  productdoc::ServiceDocument doc;
  // A null answer or an unparsable document leaves the record not loaded and its fields untouched,
  // so the caller can retry or fall back.
  if (!serverText || !productdoc::ParseServiceDocument(serverText, doc)) {
    loadState = kNotLoaded;
    return 0;
  }
  std::wstring name;
  if (doc.Software_name) {
    name = fromUtf8(*doc.Software_name);
    if (name.size() > kMaxSoftwareName) {
      size_t keep = kMaxSoftwareName;
      // Never end on the first half of a surrogate pair.
      if (name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF) --keep;
      name.resize(keep);
    }
    // The name becomes a registry key and a folder as it is: one that could name another
    // (a path, "..", control characters) makes the whole answer untrustworthy.
    if (!workfiles::IsPlainName(name)) {
      // Not echoed: its control characters could forge log lines.
      LOG(INFO) << " Software name refused: not one plain key or folder name";
      loadState = kNotLoaded;
      return 0;
    }
  }
  // Only fields the document carries overwrite the record; absent ones keep their earlier values,
  // such as the ids passed at construction.
  if (doc.Downloader_id) Downloader_id = *doc.Downloader_id;
  if (doc.Software_id) Software_id = *doc.Software_id;
  if (doc.Site_id) Site_id = *doc.Site_id;
  if (doc.Downloader_type) Downloader_type = *doc.Downloader_type;
  if (doc.Filesize) Filesize = *doc.Filesize;
  if (doc.Software_name) Software_name = name;
  const std::pair<const std::optional<std::string>*, std::wstring*> texts[] = {
      {&doc.Software_version, &Software_version}, {&doc.Process_name, &Process_name},
      {&doc.Install_url, &Install_url},           {&doc.Download_url, &Download_url},
      {&doc.Banner_url, &Banner_url},             {&doc.Licensefile_url, &Licensefile_url},
      {&doc.Md5, &Md5},                           {&doc.Extra_download_url, &Extra_download_url},
      {&doc.Cnet_download_url, &Cnet_download_url}, {&doc.Md5_extra, &Md5_extra},
      {&doc.Sha256, &Sha256},
  };
  // Each pair maps an optional document text to its record field; a missing text leaves that field
  // as it was.
  for (const auto& [value, field] : texts) {
    if (*value) *field = fromUtf8(**value);
  }
  loadState = kLoaded;
  loadSource = kSourceService;
  // collectDownloadUrls appends without clearing, so downloadUrls grows with each successful
  // parse; only reset empties it.
  collectDownloadUrls();
  return 1;
}

void CConfigure::reset() {
  Filesize = 0;
  Software_id = 0;
  loadState = kNotLoaded;
  loadSource = kSourceNone;
  Software_name.clear();
  Software_version.clear();
  Download_url.clear();
  Md5.clear();
  Process_name.clear();
  Install_url.clear();
  Banner_url.clear();
  Licensefile_url.clear();
  Sha256.clear();
  downloadUrls.clear();
}

int CConfigure::loadFromFile(const productdoc::EmbeddedLabels& labels) {
  // Every id, text field and Filesize is then overwritten from the labels, which also covers
  // fields that reset does not clear.
  reset();
  Downloader_id = productdoc::LeadingInt32(labels.text("Downloader_id"));
  Software_id = productdoc::LeadingInt32(labels.text("Software_id"));
  Site_id = productdoc::LeadingInt32(labels.text("Site_id"));
  Language_id = productdoc::LeadingInt32(labels.text("Language_id"));
  const std::pair<const char*, std::wstring*> texts[] = {
      {"Software_name", &Software_name},
      {"Software_version", &Software_version},
      {"Process_name", &Process_name},
      {"Install_url", &Install_url},
      {"Download_url", &Download_url},
      {"Extra_download_url", &Extra_download_url},
      {"Banner_url", &Banner_url},
      {"Licensefile_url", &Licensefile_url},
      {"Md5", &Md5},
      {"Md5_extra", &Md5_extra},
      {"Cnet_download_url", &Cnet_download_url},
      {"Sha256", &Sha256},
  };
  for (const auto& [name, field] : texts) *field = fromUtf8(labels.text(name));
  Filesize = productdoc::LeadingInt64(labels.text("Filesize"));
  loadState = kLoaded;
  loadSource = kSourceFile;
  Downloader_type = 3;
  collectDownloadUrls();
  return 1;
}

void CConfigure::collectDownloadUrls() {
  // Empty addresses are skipped, so each load adds zero to two entries, Download_url before
  // Extra_download_url.
  if (!Download_url.empty()) downloadUrls.push_back(Download_url);
  if (!Extra_download_url.empty()) downloadUrls.push_back(Extra_download_url);
}

void CConfigure::printContent() const {
  switch (loadSource) {
    case kSourceFile: LOG(INFO) << " Configure Load From File! "; break;
    case kSourceService: LOG(INFO) << " Configure Load From XML! "; break;
    default: LOG(INFO) << " Configure Load From Nothing! "; break;
  }
  LOG(INFO) << " [File ContentLength]: " << Filesize;
  LOG(INFO) << " [Downloader Id]: " << Downloader_id;
  LOG(INFO) << " [SoftWare Id]: " << Software_id;
  LOG(INFO) << " [Site Id]: " << Site_id;
  LOG(INFO) << " [Language Id]: " << Language_id;
  LOG(INFO) << " [Software Name]: " << forLog(Software_name);
  LOG(INFO) << " [Software Version]: " << forLog(Software_version);
  LOG(INFO) << " [Remote Path]: " << forLog(Download_url);
  LOG(INFO) << " [MD5 String]: " << forLog(Md5);
  LOG(INFO) << " [Process Name]: " << forLog(Process_name);
  LOG(INFO) << " [Install Url]: " << forLog(Install_url);
  LOG(INFO) << " [Banner Url]: " << forLog(Banner_url);
  LOG(INFO) << " [Licensefile Url]: " << forLog(Licensefile_url);
  LOG(INFO) << " [Extra Download Url]: " << forLog(Extra_download_url);
  LOG(INFO) << " [Cnet Download Url]: " << forLog(Cnet_download_url);
  LOG(INFO) << " [MD5 Extra String]: " << forLog(Md5_extra);
  if (!Sha256.empty()) LOG(INFO) << " [SHA-256 String]: " << forLog(Sha256);
}

void LoadProductConfiguration(CConfigure& record, const productdoc::EmbeddedLabels& labels) {
  // Each request has its own deadline; no attempt starts once the service has had this long,
  // so a slow or dripping service delays the start by a bounded time, not by minutes.
  constexpr DWORD kServiceBudgetMs = 20000;
  const DWORD start = GetTickCount();
  for (int attempt = 0; attempt < 3 && record.loadState != CConfigure::kLoaded; ++attempt) {
    // The budget is checked only before the second and third attempts, so the first always runs;
    // unsigned DWORD subtraction keeps the elapsed time right across a GetTickCount wraparound.
    if (attempt > 0 && GetTickCount() - start >= kServiceBudgetMs) {
      LOG(INFO) << " Configuration service gave no record within " << kServiceBudgetMs << " ms";
      break;
    }
    record.getDownloaderInfo();
    record.parseDownloaderInfo();
  }
  // Any failed service round, a refused name included, leads here; loadFromFile always ends
  // loaded.
  if (record.loadState != CConfigure::kLoaded) record.loadFromFile(labels);
}

// Reads the same three id labels as loadFromFile without touching a record, so a CConfigure can be
// built with them before loading.
ProductIds ReadProductIds(const productdoc::EmbeddedLabels& labels) {
  ProductIds ids;
  ids.downloaderId = productdoc::LeadingInt32(labels.text("Downloader_id"));
  ids.siteId = productdoc::LeadingInt32(labels.text("Site_id"));
  ids.languageId = productdoc::LeadingInt32(labels.text("Language_id"));
  return ids;
}
