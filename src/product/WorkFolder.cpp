/*
 * Resolves the run's work folder under the program-data folder from the record's download URL and
 * product name. It hands creation to PrepareSecureFolder and logs that call's notes and any
 * failure. GetWorkFolder only computes the path; PrepareWorkFolder makes the folder.
 */
#include "product/WorkFolder.h"

#include "easylogging++.h"
#include "platform/Utf8.h"
#include "platform/win/SecureFolder.h"
#include "product/CConfigure.h"
#include "product/WorkFiles.h"

namespace {

std::wstring baseName(const CConfigure& record) { return workfiles::BaseName(record.Download_url, record.Software_name); }

}  // namespace

std::wstring GetWorkFolder(const CConfigure& record) {
  const std::wstring programData = qv::platform::win::ProgramDataFolder();
  if (programData.empty()) return {};
  return workfiles::WorkFolder(programData, baseName(record));
}

bool PrepareWorkFolder(const CConfigure& record, std::wstring& folder, const std::wstring& previous) {
  const std::wstring programData = qv::platform::win::ProgramDataFolder();
  if (programData.empty()) {
    LOG(INFO) << " Work folder: no program-data folder";
    return false;
  }
  const qv::platform::win::SecureFolderResult made =
      qv::platform::win::PrepareSecureFolder(programData, workfiles::kMakerFolder, baseName(record), previous);
  for (const std::string& note : made.notes) LOG(INFO) << " Work folder: " << note;
  if (!made.ok) {
    LOG(INFO) << " Work folder cannot be made: " << made.problem;
    return false;
  }
  // The trailing backslash lets callers append file names directly; configureLogging strips it
  // again.
  folder = made.folder + L"\\";
  // The other location is logged only when it differs from the previous folder, so a repeated call
  // with the same result stays quiet.
  if (made.elsewhere && folder != previous) {
    LOG(INFO) << " Work folder of this run (the usual one is not ours): " << qv::platform::toUtf8(made.folder);
  }
  return true;
}

std::wstring GetInstallerFileName(const CConfigure& record) {
  return workfiles::InstallerFileName(record.Download_url, record.Software_version);
}
