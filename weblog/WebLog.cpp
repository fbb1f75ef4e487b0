/*
 * Implements the reporting object. Settings are fixed at construction; only baseUrl_ changes, and
 * only through RefreshServiceUrl. GetUserIdentity chains the bootstrap refresh, the registry load
 * checked against the service, and creation of a new identity. AddUserLog needs guid_ from that
 * chain, and it and ReportLog fill the location cache on first need. Query answers live in member
 * strings whose c_str() is handed out. SendEvent goes through poster_ alone, and every log or
 * cookie file goes to filesFolder(), checked anew each time.
 */
#include "WebLog.h"

#include <windows.h>
#include <objbase.h>

#include "EventRequest.h"
#include "platform/win/HardwareId.h"
#include "platform/win/Registry.h"
#include "platform/win/SecureFolder.h"
#include "ServiceRequests.h"
#include "WebLogFile.h"
#include "krovlin_build_config.h"

namespace weblog {

namespace {

// Holds the "guid" and "user_id" values that LoadIdentity reads and CreateIdentity writes.
constexpr char kIdentityKey[] = "SOFTWARE\\GuidGuid13";
constexpr DWORD kRegistryBuffer = 260;
constexpr int kServiceAttempts = 3;
// LocateByIp makes one request, then up to this many repeats: five requests at most.
constexpr int kGeolocationRepeats = 4;
constexpr char kNewUserId[] = "1001";

// Callers may pass null C strings; each becomes an empty field.
const char* orEmpty(const char* s) { return s ? s : ""; }

}  // namespace

WebLogSettings WebLogSettings::Defaults() {
  WebLogSettings s;
  s.serviceBaseUrl = KROVLIN_SERVICE_BASE_URL;
  s.bootstrapUrl = KROVLIN_BOOTSTRAP_URL;
  s.geolocationUrl = KROVLIN_GEOLOCATION_URL;
  s.collectorUrl = KROVLIN_COLLECTOR_URL;
  const std::wstring programData = qv::platform::win::ProgramDataFolder();
  if (!programData.empty()) {
    // Concatenating L"" with the narrow macro literal yields a wide literal, giving
    // ProgramData\maker\work.
    const std::vector<std::wstring> names = {L"" KROVLIN_MAKER_FOLDER, L"" KROVLIN_WORK_FOLDER_NAME};
    s.filesFolder = programData + L"\\" + names[0] + L"\\" + names[1];
    // Copies are captured so the check can run again on every filesFolder() call; with no
    // ProgramData path, filesFolder stays empty and no file is used.
    s.filesFolderUsable = [programData, names] { return qv::platform::win::IsSecureFolder(programData, names); };
  }
  return s;
}

WebLog::WebLog() : WebLog(WebLogSettings::Defaults()) {}

// poster_ is declared last, so settings_ is already built when posterOptions() and its log lambda
// read it.
WebLog::WebLog(WebLogSettings settings)
    : settings_(std::move(settings)),
      creationTick_(GetTickCount()),
      baseUrl_(settings_.serviceBaseUrl),
      poster_([this](const std::string& line) { WriteLog(filesFolder(), "%s", line.c_str()); }, posterOptions()) {}

std::wstring WebLog::filesFolder() const {
  if (settings_.filesFolder.empty()) return {};
  // Re-evaluated on each call, so the folder's usability can change between calls.
  if (settings_.filesFolderUsable && !settings_.filesFolderUsable()) return {};
  return settings_.filesFolder;
}

HttpPoster::Options WebLog::posterOptions() const {
  HttpPoster::Options options = settings_.post;
  // Hooks left empty by the settings fall back to the "cloud" file; an unusable folder reads as
  // empty and writes fail.
  if (!options.loadCookies) options.loadCookies = [this] { return ReadFolderFile(filesFolder(), L"cloud"); };
  if (!options.saveCookies) {
    options.saveCookies = [this](const std::string& text) { WriteFolderFile(filesFolder(), L"cloud", text); };
  }
  return options;
}

int WebLog::get(const std::string& url, std::string& answer) const {
  const int rc = qv::platform::WinInetGet(url, answer, settings_.get);
  if (rc == qv::platform::kWinInetBodyTooLarge) {
    // The query may carry the user's data; the address without it names the service.
    WriteLog(filesFolder(), "Answer larger than %s bytes refused: %s\n", std::to_string(settings_.get.maxBodyBytes).c_str(),
             url.substr(0, url.find('?')).c_str());
  }
  return rc;
}

int WebLog::getWithRetries(const std::string& url, std::string& answer, int attempts) const {
  for (int i = 0; i < attempts; ++i) {
    const int rc = get(url, answer);
    if (rc == 0) return 0;
    // The same answer would be as large again, or as slow.
    if (rc == qv::platform::kWinInetBodyTooLarge || rc == qv::platform::kWinInetDeadline) break;
  }
  return -1;
}

int WebLog::RefreshServiceUrl() {
  std::string body;
  int rc = -1;
  // Up to three tries with the body cleared each time; unlike getWithRetries, a deadline is
  // retried here, and only too-large stops early.
  for (int i = 0; i < kServiceAttempts && rc != 0 && rc != qv::platform::kWinInetBodyTooLarge; ++i) {
    body.clear();
    rc = get(settings_.bootstrapUrl, body);
  }
  if (rc != 0) return -1;  // unreachable or refused as too large: keep the current base URL
  // Only one plain URL may redirect the service; anything else restores the default.
  if (auto url = ServiceUrlFromBootstrap(body, KROVLIN_HTTPS_ONLY != 0)) baseUrl_ = *url;
  else baseUrl_ = settings_.serviceBaseUrl;
  return 0;
}

// Returns -1 when the registry read fails or the service's answer is empty (create a new
// identity), -2 when the service is unreachable (members untouched), and 0 when the service
// supplied the user id.
int WebLog::LoadIdentity() {
  std::string guid, userId;
  qv::platform::RegKey key;
  // Short-circuited: user_id is read only after guid succeeds; whatever the reads left is stored
  // on failure, so CreateIdentity can reuse a stored guid.
  const bool read = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIdentityKey, 0, KEY_QUERY_VALUE, key.receive()) ==
                        ERROR_SUCCESS &&
                    qv::platform::ReadStringValueA(key.get(), "guid", kRegistryBuffer, guid) &&
                    qv::platform::ReadStringValueA(key.get(), "user_id", kRegistryBuffer, userId);
  // The key is released before the network wait.
  key.reset();
  if (!read) {
    guid_ = guid;
    userId_ = userId;
    return -1;
  }

  std::string answer;
  // GetUserIdentity creates an identity only on -1, so this -2 keeps whatever guid_ and userId_
  // held before.
  if (getWithRetries(QueryUserUrl(baseUrl_, guid), answer, kServiceAttempts) != 0) return -2;
  guid_ = guid;
  if (answer.empty()) {
    userId_ = userId;
    return -1;
  }
  userId_ = answer;
  return 0;
}

int WebLog::CreateIdentity() {
  // A guid already loaded is kept; only the user id is reset.
  if (guid_.empty()) {
    GUID g;
    if (FAILED(CoCreateGuid(&g))) return -1;
    guid_ = FormatGuid(g.Data1, g.Data2, g.Data3, g.Data4);
  }
  // Only fills the location cache; its result is not checked.
  if (publicIp_.empty() || country_.empty()) LocateByIp();
  userId_ = kNewUserId;

  qv::platform::RegKey key;
  // Writing under HKEY_LOCAL_MACHINE needs the rights; if opening fails, it still returns 0.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kIdentityKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, key.receive(), nullptr) == ERROR_SUCCESS) {
    // A failed write shows only as a new identity on the next run.
    qv::platform::WriteStringValueA(key.get(), "guid", guid_);
    qv::platform::WriteStringValueA(key.get(), "user_id", userId_);
  }
  return 0;
}

// The returned pointers point into guid_ and userId_ and stay valid until those members change.
// The result is -1 only when CoCreateGuid fails.
int WebLog::GetUserIdentity(const char** guid, const char** userId) {
  RefreshServiceUrl();
  const int loaded = LoadIdentity();
  if (loaded == -1 && CreateIdentity() != 0) return -1;
  if (guid) *guid = guid_.c_str();
  if (userId) *userId = userId_.c_str();
  return 0;
}

// Returns 0 without change when the first answer is empty, and -1 after five answers fail the
// check. Answer is not cleared between requests, so repeats accumulate.
int WebLog::LocateByIp() {
  std::string answer;
  get(settings_.geolocationUrl, answer);
  if (answer.empty()) return 0;
  // Repeats 0 to 3 each fetch again; reaching 4 gives up.
  for (int repeat = 0; !GeolocationSucceeded(answer); ++repeat) {
    if (repeat == kGeolocationRepeats) return -1;
    get(settings_.geolocationUrl, answer);
  }
  GeoLocation geo = ParseGeolocation(answer);
  publicIp_ = std::move(geo.publicIp);
  country_ = std::move(geo.country);
  city_ = std::move(geo.city);
  return 0;
}

int WebLog::AddUserLog(int operationId, int result, const char* resultData, int softwareId, int languageId,
                       int siteId, const char* currentVersion, const char* email, int activityId, int versionId) {
  // Whole seconds since construction, kept for later records. The unsigned subtraction survives
  // one GetTickCount wrap: created at 4294967000, now 704 gives 1000 ms, so 1 s.
  if (operationId == 10202) useTime_ = (GetTickCount() - creationTick_) / 1000;
  if (operationId == 0) return -1;
  // guid_ is set only by the identity steps, so GetUserIdentity must run first.
  if (softwareId == 0 || guid_.empty()) return -1;
  softwareIdText_ = PaddedNumber(softwareId);
  if (publicIp_.empty() || country_.empty()) LocateByIp();

  UsageRecord r;
  r.userId = userId_;
  r.operationId = operationId;
  r.softwareId = softwareId;
  r.email = orEmpty(email);
  r.useTimeSeconds = useTime_;
  r.country = country_;
  r.city = city_;
  r.publicIp = publicIp_;
  r.languageId = languageId;
  r.result = result;
  r.resultData = orEmpty(resultData);
  r.siteId = siteId;
  r.currentVersion = orEmpty(currentVersion);
  r.activityId = activityId;
  r.versionId = versionId;
  std::string answer;
  get(AddUserLogUrl(baseUrl_, r), answer);
  // Success means a non-empty answer; get's return code is not consulted.
  return answer.empty() ? -1 : 0;
}

int WebLog::ReportLog(int softwareId, const char* email, const char* content, const char* uploadId) {
  if (softwareId == 0) return -1;
  softwareIdText_ = PaddedNumber(softwareId);
  if (publicIp_.empty() || country_.empty()) LocateByIp();
  TextReport t;
  t.userId = userId_;
  t.softwareId = softwareId;
  t.email = orEmpty(email);
  t.publicIp = publicIp_;
  t.content = orEmpty(content);
  t.uploadId = orEmpty(uploadId);
  std::string answer;
  get(ReportLogUrl(baseUrl_, t), answer);
  return answer.empty() ? -1 : 0;
}

int WebLog::QueryTools(const char** answer, int softwareId, int languageId) {
  // Cleared first so a failure leaves no stale text; *answer is then left untouched.
  toolsText_.clear();
  if (softwareId == 0 || languageId == 0) return -1;
  softwareIdText_ = PaddedNumber(softwareId);
  if (getWithRetries(QueryToolsUrl(baseUrl_, languageId, softwareId), toolsText_, kServiceAttempts) != 0) return -1;
  // Valid until the next QueryTools on this object.
  if (answer) *answer = toolsText_.c_str();
  return 0;
}

int WebLog::QueryDownloader(const char** answer, int softwareId, int languageId, int siteId) {
  downloaderText_.clear();
  if (softwareId == 0 || languageId == 0 || siteId == 0) return -1;
  softwareIdText_ = PaddedNumber(softwareId);
  if (getWithRetries(QueryDownloaderUrl(baseUrl_, languageId, softwareId, siteId), downloaderText_,
                     kServiceAttempts) != 0)
    return -1;
  if (answer) *answer = downloaderText_.c_str();
  return 0;
}

int WebLog::SendEvent(const char* trackingId, const char* applicationName, const char* versionText,
                      const char* category, const char* action, const char* label, const char* dimensions) {
  EventHit hit;
  hit.trackingId = orEmpty(trackingId);
  hit.applicationName = orEmpty(applicationName);
  hit.versionText = orEmpty(versionText);
  hit.category = orEmpty(category);
  hit.action = orEmpty(action);
  hit.label = orEmpty(label);
  hit.dimensions = orEmpty(dimensions);
  // Incomplete hits are refused before any hardware query or network use.
  if (!HitIsComplete(hit)) return kEventRefused;

  const std::vector<NetworkAdapter> adapters = qv::platform::ListNetworkAdapters();
  hit.clientId = ComposeClientId(qv::platform::ReadCpuSignature(), qv::platform::SystemVolumeSerial(),
                                 PickClientAdapter(adapters));
  const int rc = poster_.post(settings_.collectorUrl, "", BuildEventBody(hit));
  // The outcome is judged from the transfer code, the HTTP status and the body together.
  return JudgeCollectorAnswer(rc, poster_.status(), poster_.answer());
}

}  // namespace weblog
