// The install flow's decisions as plain functions: what the worker, the source selection and
// the checks decide from texts and numbers, apart from the system calls that feed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace installrules {

// After result -4: the first address of the list that differs from the one just used.
std::optional<std::wstring> NextAddressAfterTooManyRequests(const std::vector<std::wstring>& addresses,
                                                             const std::wstring& used);

// Download duration in whole seconds as reported: "0s", "[1~10s]", "[11~20s]", ...
std::string DurationBucket(uint32_t elapsedMs);

// The product installer's language code of a display language.
std::wstring LanguageCode(int languageIndex, int downloaderId);

// "<name>_Setup_YYYYMMDDhhmmss.log"
struct LocalTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
std::wstring InstallerLogName(const std::wstring& softwareName, const LocalTimeParts& t);

// The longest command line CreateProcessW accepts, terminating zero included.
constexpr size_t kMaxCommandLine = 32767;

struct CommandLine {
  bool ok = false;
  std::wstring text;  // complete when ok; empty otherwise
};
// The product installer's command line. Its own path comes first, quoted, because the
// installer's runtime takes the first token as its program name. The log goes into
// logFolder (ending with a backslash; the run's work folder); empty: no log switch. A line
// that would not fit is refused, never cut.
CommandLine BuildInstallerCommandLine(const std::wstring& installerPath, const std::wstring& installDir,
                                      const std::wstring& languageCode, const std::wstring& logFolder,
                                      const std::wstring& logName);

// Average reply time in ms from the system ping's output in any display language, or -2 when
// no reply is found. The statistics line's last number wins; else the mean of the replies.
int ParsePingOutput(const std::string& output);

// The host of an address (between the first "//" and the next "/"), and whether it may be
// handed to the ping command (ASCII letters, digits, "." and "-" only, not empty).
std::string HostOfAddress(const std::string& address);
bool IsPingableHost(const std::string& host);

// The failure counter "RequestTooMuchTimes": its integer from the registry's raw bytes (only
// the returned length is read), and the value written after one more failure.
std::wstring RegistryText(const wchar_t* data, size_t returnedBytes);
int CounterValue(const std::optional<std::wstring>& text);
int NextFailureCount(const std::optional<std::wstring>& text);
constexpr int kForbidCdnAbove = 3;

// The address named by a product page's data-dl-url='...' attribute; empty when there is
// none or when it is not an http(s) address.
std::string ExtractPageDownloadUrl(const std::string& page);

// Strings of a REG_MULTI_SZ value, read within its returned length only.
std::vector<std::wstring> MultiStringEntries(const wchar_t* data, size_t returnedBytes);
// Whether one of the pending rename entries lies inside folder (letter case ignored, the
// "\??\" prefix of the entries stripped).
bool HasPendingRenameIn(const std::vector<std::wstring>& entries, const std::wstring& folder);
// The first free folder name: folder, then "folder 1", "folder 2", ... (bounded).
std::wstring FirstFolderWithoutPendingRenames(const std::vector<std::wstring>& entries, const std::wstring& folder);
// The final install folder: folder plus "\<product>" unless the folder already names it.
std::wstring FinalInstallFolder(const std::wstring& folder, const std::wstring& productName);

// Measurement of the candidate addresses.
struct Measurement {
  bool measured = false;  // false: passed over (forbidden content-delivery address, failed set-up)
  int64_t ping = -2;
  int64_t bytes = 0;
};
// Index of the address that delivered most (the earlier on a tie), -1 when none was measured.
int BestMeasurement(const std::vector<Measurement>& results);
// "%lld, %lld, %lld, %lld" of the record (ping and bytes per address), padded with -1.
std::string PingAndSizeLabel(const std::vector<int64_t>& record);
// The next value of the simulated install progress (0 .. 10, added to 90).
float NextSimulatedProgress(float f);

}  // namespace installrules
