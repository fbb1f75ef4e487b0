/*
 * Holds one install's shared state: the product record it adopts once, the paths and registry
 * entry the front ends ask for, and one run on a worker thread. A call to Start without a
 * successful PrepareInstall first runs without stopping the product's service, because Start moves
 * the checks that passed into the worker and skips that step when there are none. runLock_ guards
 * run_, checks_, stopRequested_ and worker_. workFolderLock_ guards the work folder that logging
 * setup and WorkFolder both fill. A stop requested before Start still reaches the run, because
 * Start passes the flag on.
 */
#include "install/InstallSession.h"

#include <shlobj.h>

#include <optional>
#include <utility>

#include <easylogging++.h>

#include "install/InstallPaths.h"
#include "install/Localisation.h"
#include "platform/win/Registry.h"
#include "analytics/CUserLog.h"
#include "product/CConfigure.h"
#include "product/EmbeddedConfigure.h"
#include "product/LoggingSetup.h"
#include "product/WorkFolder.h"

InstallSession::InstallSession(InstallFlow flow) : flow_(std::move(flow)) {}

InstallSession::~InstallSession() {
  RequestStop();
  Join();
}

LoadedRecord InstallSession::LoadRecord(HMODULE module) {
  std::string xml;
  std::optional<productdoc::EmbeddedLabels> labels;
  // When the embedded record cannot be read, labels stays unset and is filled with empty labels
  // below.
  if (ReadEmbeddedConfigure(module, xml)) labels = productdoc::EmbeddedLabels::Parse(xml);
  if (!labels) labels.emplace();  // no embedded record: every label reads empty
  const ProductIds ids = ReadProductIds(*labels);
  LoadedRecord loaded;
  loaded.record = std::make_shared<CConfigure>(ids.downloaderId, ids.languageId, ids.siteId);
  LoadProductConfiguration(*loaded.record, *labels);
  // Moved only after LoadProductConfiguration has read them.
  loaded.labels = std::move(*labels);
  return loaded;
}

void InstallSession::Adopt(LoadedRecord loaded) {
  record_ = std::move(loaded.record);
  labels_ = std::move(loaded.labels);
  // Without a record there is no log path, no analytics context, and loaded() and canRun() stay
  // false.
  if (!record_) return;
  {
    // Logging setup may fill workFolder_ through the pointer, so it takes the same lock WorkFolder
    // uses.
    std::lock_guard<std::mutex> lock(workFolderLock_);
    logPath_ = configureLogging(*record_, &workFolder_);
  }
  const ProductIds ids = ReadProductIds(labels_);
  LOG(INFO) << " Request For Product Config -- " << "[Downloader Id]: " << ids.downloaderId
            << " [Site Id]: " << ids.siteId << " [Language Id]: " << ids.languageId;
  record_->printContent();
  CUserLog::instance().setContext(record_->Site_id, record_->Download_url, record_->Software_name);
}

void InstallSession::Load(HMODULE module) { Adopt(LoadRecord(module)); }

std::wstring InstallSession::DefaultInstallFolder() {
  wchar_t programFiles[MAX_PATH] = {};
  // Gives an empty folder rather than a bare "\Quorvelant" when Program Files cannot be found.
  if (!SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE)) return {};
  return installpaths::DefaultInstallFolder(programFiles);
}

std::wstring InstallSession::ProductFolderFor(const std::wstring& given) const {
  return installpaths::InstallDirFromText(given, record_ ? record_->Software_name : std::wstring());
}

bool InstallSession::WorkFolder(std::wstring& folder) const {
  if (!record_) return false;
  std::lock_guard<std::mutex> lock(workFolderLock_);
  // The folder chosen last is passed in, so later calls can reuse it. It is replaced only when
  // preparing succeeds.
  if (!PrepareWorkFolder(*record_, folder, workFolder_)) return false;
  workFolder_ = folder;
  return true;
}

void InstallSession::SaveProductLanguage(int languageIndex) const {
  if (!record_) return;
  const uilang::LanguageRecord target =
      uilang::ProductLanguageRecord(record_->Downloader_id, languageIndex, record_->Software_name);
  const HKEY root = target.root == uilang::LanguageRecord::Root::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  // Candidates are tried in order. One with a probe key counts only if that key opens, and the
  // first that counts takes the value. A failed create ends the method without trying the rest.
  for (const auto& candidate : target.candidates) {
    if (!candidate.probeKey.empty()) {
      qv::platform::RegKey probe;
      if (RegOpenKeyExW(root, candidate.probeKey.c_str(), 0, KEY_READ, probe.receive()) != ERROR_SUCCESS) continue;
    }
    qv::platform::RegKey key;
    const LSTATUS made = RegCreateKeyExW(root, candidate.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                         key.receive(), nullptr);
    if (made != ERROR_SUCCESS) {
      LOG(INFO) << " Product language cannot be recorded: " << made;
      return;
    }
    // The text without its terminating zero, as the product reads it.
    RegSetValueExW(key.get(), target.valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(target.data.c_str()),
                   static_cast<DWORD>(target.data.size() * sizeof(wchar_t)));
    return;
  }
}

bool InstallSession::PrepareInstall(InstallView& view, const std::wstring& given, std::wstring& finalFolder) {
  if (!record_ || !flow_.makeChecks) {
    LOG(INFO) << " no install flow in this build";
    return false;
  }
  std::unique_ptr<PreInstallChecks> checks = flow_.makeChecks(*record_);
  // A false answer means a refusal whose message has been shown, so nothing is stored.
  if (!checks || !checks->AppIsRunning(view)) return false;
  if (!checks->CheckInstallDir(view, ProductFolderFor(given), finalFolder)) return false;
  std::lock_guard<std::mutex> lock(runLock_);
  // Replaces any checks kept from an earlier call. Only checks that passed both steps are kept.
  checks_ = std::move(checks);
  return true;
}

bool InstallSession::Start(InstallView& view, InstallRunInputs inputs, std::function<void(RunOutcome)> ended) {
  std::lock_guard<std::mutex> lock(runLock_);
  if (run_ || !record_ || !flow_.makeRun) return false;
  run_ = flow_.makeRun(*record_);
  if (!run_) return false;
  // A stop that came before the run existed is passed on to it here.
  if (stopRequested_) run_->RequestStop();
  InstallRun* run = run_.get();
  // The raw run pointer stays valid because run_ is never reset and the destructor joins first.
  // The view is captured by reference and must outlive the thread.
  worker_ = std::thread([this, checks = std::move(checks_), run, &view, inputs = std::move(inputs),
                         ended = std::move(ended)] {
    if (checks) {
      LOG(INFO) << " Stopping the product service";
      checks->StopProductService(serviceStop_);
    }
    const RunOutcome outcome = run->Run(view, inputs);
    if (ended) ended(outcome);
  });
  return true;
}

void InstallSession::RequestStop() {
  std::lock_guard<std::mutex> lock(runLock_);
  // Repeat calls, including the destructor's, do nothing more.
  if (stopRequested_) return;  // the run is told once
  stopRequested_ = true;
  serviceStop_.request();
  if (run_) run_->RequestStop();
}

void InstallSession::Join() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(runLock_);
    // The thread is moved out under the lock and joined outside it, so RequestStop can still take
    // the lock while Join waits.
    worker = std::move(worker_);
  }
  if (worker.joinable()) worker.join();
}

bool InstallSession::started() const {
  std::lock_guard<std::mutex> lock(runLock_);
  // Stays true after the run has ended: a session starts at most one run.
  return run_ != nullptr;
}
