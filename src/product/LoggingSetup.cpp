#include "product/LoggingSetup.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "easylogging++.h"
#include "product/CConfigure.h"
#include "product/WorkFiles.h"
#include "product/WorkFolder.h"

namespace {

constexpr char kLogFileCallback[] = "work-folder-log-file";

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The log file of logger "default". The logging library opens files by narrow (ANSI) names,
// which cannot name every folder; it hands each built line here and we write it through the
// wide path.
class WorkFolderLogFile : public el::LogDispatchCallback {
 public:
  void open(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.reset(_wfopen(path.c_str(), L"a"));
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.reset();
  }

 protected:
  void handle(const el::LogDispatchData* data) override {
    if (data->dispatchAction() != el::base::DispatchAction::NormalLog) return;
    const el::LogMessage* message = data->logMessage();
    if (message->level() != el::Level::Info || message->logger()->id() != "default") return;
    const std::string line = message->logger()->logBuilder()->build(message, true);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_) return;
    std::fwrite(line.data(), 1, line.size(), file_.get());
    std::fflush(file_.get());
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<FILE, FileCloser> file_;
};

// The service queries were made before the record named the work folder; their lines land
// there now, never in the shared temporary folder.
void writeServiceTrace(const std::wstring& folder, const std::string& trace) {
  if (trace.empty()) return;
  std::unique_ptr<FILE, FileCloser> file(_wfopen((folder + L"\\QV_GetDownloaderInfo.log").c_str(), L"ab"));
  if (!file) {
    LOG(INFO) << " Service trace cannot be written in the work folder";
    return;
  }
  std::fwrite(trace.data(), 1, trace.size(), file.get());
}

}  // namespace

std::wstring configureLogging(const CConfigure& record, std::wstring* workFolder) {
  if (record.loadState != CConfigure::kLoaded) return {};
  std::wstring folder;
  if (!PrepareWorkFolder(record, folder, workFolder ? *workFolder : std::wstring())) return {};
  if (workFolder) *workFolder = folder;
  folder.pop_back();
  const std::wstring logPath = workfiles::LogFilePath(folder, GetInstallerFileName(record));

  el::Configurations conf;
  conf.setToDefault();
  conf.set(el::Level::Info, el::ConfigurationType::Format, "%datetime--[Thread](%thread) %msg");
  conf.set(el::Level::Info, el::ConfigurationType::Enabled, "true");
  conf.set(el::Level::Info, el::ConfigurationType::ToStandardOutput, "true");
  // The file is ours (WorkFolderLogFile): the library's own would take an ANSI name.
  conf.set(el::Level::Info, el::ConfigurationType::ToFile, "false");
  el::Loggers::reconfigureLogger("default", conf);
  el::Helpers::installLogDispatchCallback<WorkFolderLogFile>(kLogFileCallback);
  if (auto* file = el::Helpers::logDispatchCallback<WorkFolderLogFile>(kLogFileCallback)) file->open(logPath);
  writeServiceTrace(folder, record.serviceTrace);
  return logPath;
}

void closeLogFile() {
  if (auto* file = el::Helpers::logDispatchCallback<WorkFolderLogFile>(kLogFileCallback)) file->close();
}
