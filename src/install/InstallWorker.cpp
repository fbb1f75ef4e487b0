/*
 * Carries out one install on the calling thread. It prepares the work folder, chooses a download
 * address, settles an earlier download, downloads with retries, verifies the installer, runs it,
 * then finishes. Run builds a Run_ holding the per-run state (folder, chosen address, installer
 * path, download engine, verified file) and calls its steps in that fixed order. The first failing
 * step's StepResult goes to fail, which shows the failure page and message and ends the install
 * through the view. The shared stop_ signal reaches every wait: a hook forwards it into the
 * engine, and the selection, retry pauses and installer wait take it directly.
 */
#include "install/InstallWorker.h"

#include <windows.h>
#include <shellapi.h>

#include <cmath>
#include <cstdio>

#include <easylogging++.h>

#include "engine/DownLoadImpl.h"
#include "engine/DownloadRecord.h"
#include "engine/EngineEvents.h"
#include "engine/FuntionImpl_Url.h"
#include "install/DownloadRetry.h"
#include "install/InstallRunRules.h"
#include "install/InstallerCommandLine.h"
#include "install/InstallerProcess.h"
#include "install/InstallerVerification.h"
#include "install/MirrorChoice.h"
#include "install/ProductRegistry.h"
#include "install/SourceSelection.h"
#include "install/SourceSelectionRules.h"
#include "platform/File.h"
#include "platform/Proxy.h"
#include "platform/Ticks.h"
#include "platform/Utf8.h"
#include "platform/win/UserLaunch.h"
#include "product/CConfigure.h"
#include "product/WorkFiles.h"

namespace {

using StepResult = InstallWorker::StepResult;

const char* sourceLabel(bool cdn) { return cdn ? "CDN" : "Server"; }

bool isWebAddress(const std::wstring& url) {
  return url.rfind(L"http://", 0) == 0 || url.rfind(L"https://", 0) == 0;
}

}  // namespace

// Per-run state and the steps of Run. It lives only for one call of Run and refers to the worker's
// configuration, settings and events without owning them.
struct InstallWorker::Run_ {
  InstallWorker& w;
  InstallView& view;
  const InstallRunInputs& in;
  CConfigure& cfg;
  IEngineEvents& events;

  // t0 is the run's start, t1 the end of source selection and t2 the end of the download.
  // Selection time is t1-t0, download time t2-t1, install time from t2 to the end.
  uint32_t t0 = 0, t1 = 0, t2 = 0;
  std::wstring folder;
  std::wstring chosen;
  std::wstring installer;
  bool cdn = false;
  CDownLoadImpl impl;
  // Declared after impl, so impl exists before the hook that calls impl.requestStop() and outlives
  // it.
  StopSignal::Hook stopDownload;
  // After a successful check it keeps the installer file open until launch. It is closed on
  // refusal or by RunInstaller's callback.
  VerifiedInstaller verified;

  Run_(InstallWorker& worker, InstallView& v, const InstallRunInputs& inputs)
      : w(worker), view(v), in(inputs), cfg(worker.config_), events(worker.events_),
        impl(&worker.events_, &v, [&] {
          // The engine gets the worker's settings as they are at the start of this run, together
          // with the expected size from the configuration.
          DownloadSettings s;
          s.caFile = worker.settings_.caFile;
          s.isConnected = worker.settings_.isConnected;
          s.expectedSize = worker.config_.Filesize;
          s.proxies = worker.settings_.proxies;
          s.httpsOnly = worker.settings_.httpsOnly;
          s.stallLimitMs = worker.settings_.stallLimitMs;
          return s;
        }()),
        stopDownload(worker.stop_, [this] { impl.requestStop(); }) {}

  void send(const char* category, const char* action, const std::string& label) {
    events.send(category, action, label, false);
  }

  StepResult prepareWorkFiles() {
    if (!view.GetDownloadFolder(folder)) {
      send("DownloaderInfo00", "DownloaderFailed", "Unknown");
      LOG(INFO) << " Work folder cannot be made";
      return StepResult::Fail(RunOutcome::NoWorkFolder, MessageKind::PathError);
    }
    // Named from the download address and version, so a later run of the same version looks at the
    // same file and its record.
    installer = folder + workfiles::InstallerFileName(cfg.Download_url, cfg.Software_version);
    return StepResult::Ok();
  }

  StepResult chooseAddress() {
    SourceSelection selection(cfg, view, events, w.settings_, w.stop_);
    const std::wstring page = selection.GetPageDownloadUrl();
    // The product page's address joins the candidates, so selection and the mirror list both
    // consider it.
    if (!page.empty()) cfg.downloadUrls.push_back(page);
    chosen = selection.checkRemotePath(cfg.downloadUrls, cfg.Downloader_type);
    t1 = qv::platform::tickCount();
    const double took = std::floor(static_cast<double>(qv::platform::tickDiff(t1, t0)) * 100.0) / 100.0;
    char text[64];
    // "%g" drops trailing zeros but uses exponent form from a million ms on, e.g. 1234567 prints
    // "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", took);
    LOG(INFO) << " Speed-Test Totally Take " << text << " ms";
    // Checked before the address, so a stopped selection ends silently instead of as "no address".
    if (w.stop_.requested()) {
      LOG(INFO) << " Source selection stopped";
      return StepResult::Silent(RunOutcome::Stopped);
    }
    if (!chosen.empty()) return StepResult::Ok();
    // The selection has shown its message; a download from nowhere would only repeat it.
    send("Other", "DownErrorCode", "error-1");
    send("DownloaderInfo00", "DownloaderFailed", "-1");
    return StepResult::Silent(RunOutcome::NoAddress);
  }

  // Keeps a complete download whose record names this version and digest, and an interrupted
  // one with its task file: the engine decides from the server's length and the task file
  // whether it resumes, and the digest check after the download judges the result.
  void checkEarlierDownload() {
    const std::string file = qv::platform::toUtf8(installer);
    installrules::EarlierDownload found;
    std::string line;
    found.recordFound = downloadrecord::ReadRecord(file, line);
    if (found.recordFound) {
      found.recordMatches = downloadrecord::RecordMatches(line, cfg.Software_version, cfg.Md5, cfg.Md5_extra);
      if (!found.recordMatches) LOG(INFO) << " Download record does not match: " << line;
      // The record is deleted once read, whether it matches or not, so no record remains beside
      // the installer after this step.
      downloadrecord::DeleteRecord(file);
    }
    found.fromEmbeddedFile = cfg.loadSource == CConfigure::kSourceFile;
    found.installerExists = qv::platform::fileExists(file);
    // The engine's task file is the installer's path plus ".xml".
    found.taskFileExists = qv::platform::fileExists(file + ".xml");
    // Example: no record, with installer and task file present, is kept to resume. An installer
    // without a task file is deleted.
    if (installrules::DecideEarlierDownload(found) == installrules::EarlierDownloadAction::Keep) {
      if (!found.recordFound) LOG(INFO) << " Earlier download kept to resume: " << file;
      return;
    }
    if (found.fromEmbeddedFile) LOG(INFO) << " Configure Load From File, clearAppData Before Download! ";
    downloadrecord::deleteDownload(file);
  }

  // One download of the installer from address; ranges come from the other addresses the
  // strategy allows too.
  int downloadFrom(const std::wstring& address) {
    // Recomputed on every call because the address can change between tries.
    impl.setMirrors(installrules::MirrorAddresses(cfg.downloadUrls, address, cfg.Downloader_type,
                                                  FuntionImpl::isForbidCDN(cfg.Software_name)));
    return impl.SuperDownloadFile(address, installer, cfg.Md5);
  }

  StepResult download() {
    cdn = FuntionImpl::IsCdnUrl(chosen);
    send("Download", "3.Downloading...", sourceLabel(cdn));
    std::wstring address = chosen;
    int result = downloadFrom(address);
    // A too-many-requests answer switches address once, when another exists. The old task file and
    // its ".tmp" are removed first, so none made for the old address is carried over. The
    // installer's bytes stay.
    if (result == CDownLoadImpl::kTooManyRequests) {
      if (auto next = installrules::NextAddressAfterTooManyRequests(cfg.downloadUrls, chosen)) {
        qv::platform::removeFile(qv::platform::toUtf8(installer) + ".xml");
        qv::platform::removeFile(qv::platform::toUtf8(installer) + ".xml.tmp");
        LOG(INFO) << " Use New Url: " << qv::platform::toUtf8(*next);
        cdn = FuntionImpl::IsCdnUrl(*next);
        send("Download", "3.Downloading...", sourceLabel(cdn));
        address = *next;
        result = downloadFrom(address);
      }
    }
    // Runs after any switch, so retries start from whichever address was tried last.
    const bool boxShown = retryWhileOffered(address, result);
    t2 = qv::platform::tickCount();
    // Checked after the retries, so a stop during the download or a retry pause ends silently,
    // with no duration event.
    if (w.stop_.requested()) {
      LOG(INFO) << " Download stopped, result " << result;
      return StepResult::Silent(RunOutcome::Stopped);
    }
    // Covers every try and pause. Example: 15000 ms gives "[11~20s]".
    const std::string bucket = installrules::DurationBucket(qv::platform::tickDiff(t2, t1));
    LOG(INFO) << " Download Totally Takes about " << bucket << " And Send To Server";
    send("DownloadTime", sourceLabel(cdn), bucket);
    if (result == CDownLoadImpl::kComplete) return StepResult::Ok();

    send("Other", "DownErrorCode", "error" + std::to_string(result));
    send("DownloaderInfo00", "DownloaderFailed", std::to_string(result));
    StepResult failed = downloadFailure(result);
    // The user declined at a box already showing this failure, so fail does not show it twice.
    if (boxShown) failed.showMessage = false;
    return failed;
  }

  // The message of a failed download, and what the run's end says of it.
  StepResult downloadFailure(int result) {
    // Network results are mapped first. Any other result is judged by the engine's last recorded
    // failure.
    switch (result) {
      case CDownLoadImpl::kNoConnection:
        return StepResult::Fail(RunOutcome::NoConnection, MessageKind::InternetFail);
      case CDownLoadImpl::kStalled:
        return StepResult::Fail(RunOutcome::Stalled, MessageKind::InternetTimeout);
      case CDownLoadImpl::kTooManyRequests:
        // This counter rises on every call for such a result, including the calls
        // retryWhileOffered makes to learn the message kind.
        FuntionImpl::IncreaseRequestTooMuchTimes(cfg.Software_name);
        return StepResult::Fail(RunOutcome::TooManyRequests, MessageKind::InternetTimeout);
      default:
        break;
    }
    // The disk, not the server: the only box that points at the disk.
    switch (impl.lastFailure()) {
      case DownloadFailure::DiskFull:
      case DownloadFailure::FileTooLarge:
        return StepResult::Fail(RunOutcome::NoSpace, MessageKind::NoEnoughSpace, impl.lastSystemError());
      case DownloadFailure::WriteError:
        return StepResult::Fail(RunOutcome::WriteFailed, MessageKind::NoEnoughSpace, impl.lastSystemError());
      default:
        return StepResult::Fail(RunOutcome::DownloadFailed, MessageKind::UrlFail);
    }
  }

  // Tries a download that failed for the network again while the view asks for it: each try
  // resumes from the bytes on disk and the task file, from the same address unless the
  // address itself answered with an error. True when the last failure's message was shown.
  bool retryWhileOffered(std::wstring& address, int& result) {
    // retries counts the tries already made after the first failure. A stop ends the loop with
    // false, and download() then reports it as stopped.
    for (int retries = 0; result != CDownLoadImpl::kComplete && !w.stop_.requested(); ++retries) {
      // A failure that no retry can cure ends here, and the caller shows its own message.
      const installrules::RetryWay way = installrules::RetryWayFor(result, impl.lastFailure());
      if (way == installrules::RetryWay::None) return false;
      // Used here only for its message kind, which the view shows or reports.
      const StepResult failed = downloadFailure(result);
      switch (view.OfferRetry(failed.kind)) {
        case RetryAnswer::NotOffered:
          return false;
        case RetryAnswer::Declined:
          return true;
        case RetryAnswer::Now:
          break;
        case RetryAnswer::OnSchedule: {
          // retries indexes the run's list of waits. When no entry is left, the run fails as if no
          // retry had been offered.
          const auto wait = installrules::WaitBeforeRetry(w.settings_.retryWaitsMs, retries);
          if (!wait) {
            LOG(INFO) << " Download failed with " << result << " after " << retries << " retries";
            return false;
          }
          LOG(INFO) << " Download failed with " << result << ", retry " << retries + 1 << " of "
                    << w.settings_.retryWaitsMs.size() << " in " << *wait << " ms";
          view.RetryScheduled(failed.kind, retries + 1, static_cast<int>(w.settings_.retryWaitsMs.size()), *wait);
          // The pause ends early when the run is stopped, and the loop then gives up.
          if (!w.stop_.sleep(*wait)) return false;
          break;
        }
      }
      // Only a failure of the address itself moves on. With no further address, the same one is
      // tried again.
      if (way == installrules::RetryWay::NextAddress) {
        if (auto next = installrules::NextAddressAfterTooManyRequests(cfg.downloadUrls, address)) {
          address = *next;
          cdn = FuntionImpl::IsCdnUrl(address);
        }
      }
      LOG(INFO) << " Retry " << retries + 1 << " of the download after " << result << ": "
                << qv::platform::toUtf8(address);
      send("DownloaderInfo", "DownloadRetry", std::to_string(result));
      result = downloadFrom(address);
    }
    return false;
  }

  StepResult verify() {
    const ExpectedInstaller expected{cfg.Md5, cfg.Md5_extra, cfg.Sha256, cfg.Software_version,
                                     cfg.loadSource == CConfigure::kSourceFile};
    const SignerPolicy signer{w.settings_.signerKeyPins, w.settings_.revocationTimeoutMs};
    // Fills verified with the result, the reason, any system error and the open file.
    VerifyInstaller(impl, installer, expected, signer, verified);
    if (verified.ok) {
      if (!verified.reason.empty()) LOG(INFO) << " Installer accepted: " << verified.reason;
      return StepResult::Ok();
    }
    LOG(INFO) << " Installer refused: " << verified.reason;
    // The message box lets the user delete the refused file: our lock would refuse that.
    verified.file.close();
    send("DownloaderInfo00", "DownloaderFailed", "-5");
    return StepResult::Fail(RunOutcome::VerificationFailed, MessageKind::MD5Fail, verified.systemError);
  }

  StepResult runInstaller() {
    // A stop during verification ends here, before any event is sent or any process starts.
    if (w.stop_.requested()) return StepResult::Silent(RunOutcome::Stopped);
    send("DownloaderInfo00", "DownloadSuccess001", "");
    send("DownloaderInfo", "BeginInstall001", "");
    send("Download", "4.DownFinsh", sourceLabel(cdn));

    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The local time becomes part of the installer's log file name, in the work folder.
    const installrules::LocalTimeParts parts{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    const installrules::CommandLine line = installrules::BuildInstallerCommandLine(
        installer, in.installDir, installrules::LanguageCode(in.languageIndex, cfg.Downloader_id), folder,
        installrules::InstallerLogName(workfiles::SafeFileComponent(cfg.Software_name), parts));
    // A refused command line is reported as a path error, like a work folder that cannot be made.
    if (!line.ok) {
      LOG(INFO) << " Install command line refused (too long or not a path): " << qv::platform::toUtf8(in.installDir);
      send("DownloaderInfo", "InstallFailed", "");
      return StepResult::Fail(RunOutcome::FolderRefused, MessageKind::PathError);
    }
    LOG(INFO) << " [Download File Path]: " << qv::platform::toUtf8(installer);
    LOG(INFO) << " [Start Install CmdLine]: " << qv::platform::toUtf8(line.text);
    send("Download", "5.ProgramInstall", "");

    // Progress from the installer wait is the simulated 0..10 added to 90, so the bar carries on
    // from where the download left it.
    const InstallerOutcome outcome = RunInstaller(
        installer, line.text, w.settings_.installWaitCycles, w.settings_.installPollMs, w.stop_.event(),
        [this] { verified.file.close(); },
        [this](float f) { view.ShowInstallProgress(90.0 + f); });
    switch (outcome.kind) {
      case InstallerOutcome::Finished:
        LOG(INFO) << " Cmd Finished, nWaitSeconds: " << outcome.waitedCycles;
        return StepResult::Ok();
      case InstallerOutcome::TimedOut: {
        LOG(INFO) << " Cmd nWaitSeconds timed out: " << outcome.waitedCycles;
        send("DownloaderInfo", "InstallFailed", "");
        StepResult r = StepResult::Fail(RunOutcome::InstallerTimedOut, MessageKind::InstallRunTimeOut);
        // For a time-out the failure page is shown before the box. For every other failure the box
        // comes first.
        r.failedPageBeforeMessage = true;
        return r;
      }
      case InstallerOutcome::Stopped:
        LOG(INFO) << " Install stopped while the installer runs";
        return StepResult::Silent(RunOutcome::Stopped);
      // The next three cases end in the shared silent failure below.
      case InstallerOutcome::ExitedWithError:
        LOG(INFO) << " Installer ended with exit code " << outcome.exitCode;
        break;
      case InstallerOutcome::StartFailed:
        LOG(INFO) << " CreateProcess failed: " << outcome.systemError;
        break;
      case InstallerOutcome::WaitFailed:
        LOG(INFO) << " Waiting for the installer failed: " << outcome.systemError;
        break;
    }
    send("DownloaderInfo", "InstallFailed", "");
    // No box names this failure: each one tells another cause (time, digest, path,
    // network), and the time-out's offers to delete a download that may be sound. The
    // failure page says "Install failed, please install again!".
    StepResult r = StepResult::Silent(RunOutcome::InstallerFailed);
    r.systemError = outcome.systemError;
    return r;
  }

  void finish() {
    view.ShowInstallProgress(100.0);
    send("DownloaderInfo00", "InstallFinish001", "");
    send("Download", "6.ProgramFinsh", "");
    // Only http and https addresses are opened. Anything else is skipped without a log line.
    if (!in.productPageUrl.empty() && isWebAddress(in.productPageUrl)) {
      LOG(INFO) << " Open Url: " << qv::platform::toUtf8(in.productPageUrl);
      // As the logged-on user: the page's browser is not to run as administrator.
      LOG(INFO) << " Product page " << qv::platform::win::OpenAsShellUser(in.productPageUrl).note;
    }
    view.SaveProductLanguage();
    view.EndInstall();
    // Floored to hundredths, then printed with one decimal. Example: 100000 ms gives 1.666…,
    // floored to 1.66 and printed as "1.7".
    const double minutes =
        std::floor(static_cast<double>(qv::platform::tickDiff(qv::platform::tickCount(), t2)) / 1000.0 / 60.0 * 100.0) /
        100.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", minutes);
    LOG(INFO) << " Install Totally Take " << text << " minutes And Send To Server";
    send("DownloaderInfo00", "InstalllProgramTime", text);
  }

  // Every failure ends the same way. Only the order of page and box, and whether the box appears,
  // depend on the step.
  RunOutcome fail(const StepResult& r) {
    if (r.failedPageBeforeMessage) {
      view.ShowInstallFailed();
      if (r.showMessage) view.ShowMessageBox(r.kind);
    } else {
      if (r.showMessage) view.ShowMessageBox(r.kind);
      view.ShowInstallFailed();
    }
    view.EndInstall();
    LOG(INFO) << " Run ended: " << RunOutcomeName(r.outcome);
    return r.outcome;
  }
};

// When no proxy finder is set, the system's is taken once here, so source selection and the
// download use the same one.
InstallWorker::InstallWorker(CConfigure& config, InstallSettings settings, IEngineEvents& events,
                             std::unique_ptr<IEngineEvents> ownedEvents)
    : config_(config), settings_(std::move(settings)), events_(events), ownedEvents_(std::move(ownedEvents)) {
  // One finder for the run: the selection's requests go the way the download goes.
  if (!settings_.proxies) settings_.proxies = qv::platform::systemProxyFinder();
}

InstallWorker::~InstallWorker() = default;

void InstallWorker::RequestStop() { stop_.request(); }

// Each run builds fresh per-run state. Once stopped, stop_ stays requested, so this worker is
// meant for one run.
RunOutcome InstallWorker::Run(InstallView& view, const InstallRunInputs& inputs) {
  Run_ run(*this, view, inputs);
  run.t0 = qv::platform::tickCount();
  run.send("DownloaderInfo", "BeginDownload001", "");

  StepResult r = run.prepareWorkFiles();
  if (!r.ok) return run.fail(r);
  r = run.chooseAddress();
  if (!r.ok) return run.fail(r);
  // This step cannot fail: at worst it deletes the earlier files, and the download starts over.
  run.checkEarlierDownload();
  r = run.download();
  if (!r.ok) return run.fail(r);
  r = run.verify();
  if (!r.ok) return run.fail(r);
  r = run.runInstaller();
  if (!r.ok) return run.fail(r);
  run.finish();
  return RunOutcome::Installed;
}
