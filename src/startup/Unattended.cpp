#include "startup/Unattended.h"

#include <windows.h>

#include <cstdio>

#include "Common/Localisation.h"
#include "platform/Utf8.h"
#include "platform/win/Registry.h"
#include "product/CConfigure.h"

namespace startup {

namespace {

const char* MessageName(MessageKind kind) {
  switch (kind) {
    case MessageKind::Replace: return "Replace";
    case MessageKind::Cancel: return "Cancel";
    case MessageKind::AppExist: return "AppExist";
    case MessageKind::PathError: return "PathError";
    case MessageKind::DownLayout: return "DownLayout";
    case MessageKind::InstallRunTimeOut: return "InstallRunTimeOut";
    case MessageKind::MD5Fail: return "MD5Fail";
    case MessageKind::UrlFail: return "UrlFail";
    case MessageKind::InternetFail: return "InternetFail";
    case MessageKind::InternetTimeout: return "InternetTimeout";
    case MessageKind::NoEnoughSpace: return "NoEnoughSpace";
  }
  return "?";
}

}  // namespace

int QuietExitForMessage(MessageKind kind) {
  switch (kind) {
    case MessageKind::InternetFail: return kQuietNoConnection;
    case MessageKind::InternetTimeout: return kQuietStalled;
    case MessageKind::MD5Fail: return kQuietVerificationFailed;
    case MessageKind::AppExist:
    case MessageKind::PathError:
    case MessageKind::NoEnoughSpace: return kQuietChecksRefused;
    case MessageKind::InstallRunTimeOut: return kQuietTimedOut;
    case MessageKind::UrlFail:
    case MessageKind::DownLayout: return kQuietDownloadFailed;
    case MessageKind::Replace:
    case MessageKind::Cancel: break;
  }
  return kQuietFailed;
}

HeadlessInstallView::HeadlessInstallView(Report report, DownloadFolder downloadFolder,
                                         std::function<void()> saveProductLanguage)
    : report_(std::move(report)),
      downloadFolder_(std::move(downloadFolder)),
      saveProductLanguage_(std::move(saveProductLanguage)) {}

void HeadlessInstallView::ShowDownloadProgress(int64_t downloadedBytes, int64_t totalBytes) {
  if (totalBytes <= 0) return;
  const int percent = static_cast<int>(downloadedBytes * 100 / totalBytes);
  {
    // One line per whole percent: the log stays readable for a large download.
    std::lock_guard<std::mutex> lock(mutex_);
    if (percent == lastDownloadPercent_) return;
    lastDownloadPercent_ = percent;
  }
  report_("Download " + std::to_string(percent) + "% (" + std::to_string(downloadedBytes) + " of " +
          std::to_string(totalBytes) + " bytes)");
}

void HeadlessInstallView::ShowInstallProgress(double percent) {
  const int whole = static_cast<int>(percent);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (whole == lastInstallPercent_) return;
    lastInstallPercent_ = whole;
  }
  report_("Install " + std::to_string(whole) + "%");
}

void HeadlessInstallView::ShowMessageBox(MessageKind kind) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(kind);
  }
  report_(std::string("Message ") + MessageName(kind) + " (" + std::to_string(static_cast<int>(kind)) + ")");
}

void HeadlessInstallView::ShowInstallFailed() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    installFailed_ = true;
  }
  report_("Install failed");
}

void HeadlessInstallView::SaveProductLanguage() {
  if (saveProductLanguage_) saveProductLanguage_();
}

bool HeadlessInstallView::GetDownloadFolder(std::wstring& folder) { return downloadFolder_ && downloadFolder_(folder); }

void HeadlessInstallView::EndInstall() { report_("Run ended"); }

std::vector<MessageKind> HeadlessInstallView::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

bool HeadlessInstallView::InstallFailed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return installFailed_;
}

void SaveProductLanguage(const CConfigure& record, int languageIndex) {
  const uilang::LanguageRecord target =
      uilang::ProductLanguageRecord(record.Downloader_id, languageIndex, record.Software_name);
  const HKEY root = target.root == uilang::LanguageRecord::Root::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  for (const auto& candidate : target.candidates) {
    if (!candidate.probeKey.empty()) {
      qv::platform::RegKey probe;
      if (RegOpenKeyExW(root, candidate.probeKey.c_str(), 0, KEY_READ, probe.receive()) != ERROR_SUCCESS) continue;
    }
    qv::platform::RegKey key;
    if (RegCreateKeyExW(root, candidate.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.receive(), nullptr) !=
        ERROR_SUCCESS)
      return;
    RegSetValueExW(key.get(), target.valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(target.data.c_str()),
                   static_cast<DWORD>((target.data.size() + 1) * sizeof(wchar_t)));
    return;
  }
}

int RunUnattended(const InstallFlow& flow, const UnattendedRun& run) {
  const auto& report = run.report;
  if (!run.record || !flow.makeChecks || !flow.makeRun) {
    report("No install flow in this build");
    return kQuietFailed;
  }
  HeadlessInstallView view(run.report, run.downloadFolder, run.saveProductLanguage);
  auto outcome = [&view](int fallback) {
    const auto messages = view.Messages();
    if (!messages.empty()) return QuietExitForMessage(messages.front());
    if (view.InstallFailed()) return static_cast<int>(kQuietInstallerFailed);
    return fallback;
  };

  std::unique_ptr<PreInstallChecks> checks = flow.makeChecks(*run.record);
  if (!checks) return kQuietFailed;
  report("Checks");
  std::wstring finalDir;
  if (!checks->AppIsRunning(view) || !checks->CheckInstallDir(view, run.installDir, finalDir)) {
    const int code = outcome(kQuietChecksRefused);
    report("Checks refused, exit code " + std::to_string(code));
    return code;
  }
  checks->StopProductService();
  report("Install folder " + qv::platform::toUtf8(finalDir));

  std::unique_ptr<InstallRun> worker = flow.makeRun(*run.record);
  if (!worker) return kQuietFailed;
  InstallRunInputs inputs;
  inputs.installDir = finalDir;
  inputs.languageIndex = run.languageIndex;
  inputs.progressTemplate = L"%0.f%%";
  // No product page: nobody is at the machine to read it.
  const int result = worker->Run(view, inputs);
  int code = kQuietInstalled;
  if (result != 0) {
    code = outcome(kQuietFailed);
  } else if (!view.Messages().empty() || view.InstallFailed()) {
    code = outcome(kQuietFailed);  // a run that says it succeeded after showing a failure did not
  }
  report(code == kQuietInstalled ? "Installed" : "Failed, exit code " + std::to_string(code));
  return code;
}

}  // namespace startup
