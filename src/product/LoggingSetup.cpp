#include "product/LoggingSetup.h"

#include <windows.h>
#include <shlobj.h>

#include "product/CConfigure.h"
#include "TextCodec.h"
#include "product/WorkFiles.h"
#include "easylogging++.h"

std::wstring TempFolderLong() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n == 0 || n > MAX_PATH) return {};
  wchar_t longForm[MAX_PATH + 1] = {};
  const DWORD m = GetLongPathNameW(temp, longForm, MAX_PATH);
  if (m == 0 || m > MAX_PATH) return std::wstring(temp, n);  // the short form still names the folder
  return std::wstring(longForm, m);
}

std::wstring GetWorkFolder(const CConfigure& record) {
  return workfiles::WorkFolder(TempFolderLong(), workfiles::BaseName(record.Download_url, record.Software_name));
}

std::wstring GetInstallerFileName(const CConfigure& record) {
  return workfiles::InstallerFileName(record.Download_url, record.Software_version);
}

std::wstring configureLogging(const CConfigure& record) {
  if (record.loadState != CConfigure::kLoaded) return {};
  const std::wstring folder = GetWorkFolder(record);
  // An existing folder is fine; any other failure shows when the log file cannot be opened.
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  const std::wstring logPath = workfiles::LogFilePath(folder, GetInstallerFileName(record));

  el::Configurations conf;
  conf.setToDefault();
  conf.set(el::Level::Info, el::ConfigurationType::Format, "%datetime--[Thread](%thread) %msg");
  conf.set(el::Level::Info, el::ConfigurationType::Enabled, "true");
  conf.set(el::Level::Info, el::ConfigurationType::ToStandardOutput, "true");
  conf.set(el::Level::Info, el::ConfigurationType::ToFile, "true");
  conf.set(el::Level::Info, el::ConfigurationType::Filename, qv::platform::FromWide(logPath, CP_THREAD_ACP));
  el::Loggers::reconfigureLogger("default", conf);
  return logPath;
}
