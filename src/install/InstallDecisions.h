// The install flow's decisions as plain functions: what the worker, the source selection and
// the checks decide from texts and numbers, apart from the system calls that feed them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace installrules {

// After result -4: the first address of the list that differs from the one just used.
std::optional<std::wstring> NextAddressAfterTooManyRequests(const std::vector<std::wstring>& addresses,
                                                             const std::wstring& used);

// What a run does with the files an earlier run left in the work folder before it downloads.
struct EarlierDownload {
  bool recordFound = false;     // a download record (installer + ".db") was read
  bool recordMatches = false;   // ... naming this version and one of the digests
  bool fromEmbeddedFile = false;  // the product record came from the embedded file
  bool installerExists = false;
  bool taskFileExists = false;
};
enum class EarlierDownloadAction {
  Keep,     // hand the files to the engine: it resumes, finds them complete, or starts over
  Discard,  // delete the installer and its task file first
};
// A complete download whose record matches is kept, and so is an interrupted one (no record
// yet) that has its task file: the engine re-probes the length and matches the task file
// before it resumes, and the digest check after the download stays the judge. A record that
// does not match, a task file without its installer (or the reverse) and a run from the
// embedded record (which always downloads afresh) discard.
EarlierDownloadAction DecideEarlierDownload(const EarlierDownload& found);

// Download duration in whole seconds as reported: "0s", "[1~10s]", "[11~20s]", ...
std::string DurationBucket(uint32_t elapsedMs);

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

// One entry of "PendingFileRenameOperations": the file Windows moves at its next start and
// where to. An empty target is a pending delete.
struct PendingRename {
  std::wstring from, to;
  bool operator==(const PendingRename& o) const { return from == o.from && to == o.to; }
};
// The whole list of pairs of the value's raw bytes (only the returned length is read). The
// list ends at an empty source name, as Windows reads it; an empty target does not end it.
std::vector<PendingRename> PendingRenames(const wchar_t* data, size_t returnedBytes);
// Whether a source or target of the pending operations lies inside folder (letter case
// ignored, the "\??\" prefix and a target's "!" stripped).
bool HasPendingRenameIn(const std::vector<PendingRename>& pending, const std::wstring& folder);
// The first free folder name: folder, then "folder 1", "folder 2", ... (bounded).
std::wstring FirstFolderWithoutPendingRenames(const std::vector<PendingRename>& pending, const std::wstring& folder);
// The final install folder: folder plus "\<product>" unless the folder already names it.
std::wstring FinalInstallFolder(const std::wstring& folder, const std::wstring& productName);

// The next value of the simulated install progress (0 .. 10, added to 90).
float NextSimulatedProgress(float f);

// Whether a download or page address may be used: any web address, or only https ones.
bool AddressAllowed(const std::wstring& address, bool httpsOnly);

// Which digest of the record the product installer is held to, besides the signature: its
// SHA-256 when the record names one; else its MD5, except for the embedded record (it has
// none).
enum class DigestCheck { None, Md5, Sha256 };
DigestCheck DigestToCheck(bool fromEmbeddedFile, const std::wstring& sha256);

// A signing key the product installer may carry: the SHA-256 of its certificate's
// SubjectPublicKeyInfo (DER).
using KeyPin = std::array<uint8_t, 32>;
// Pins written as 64 hexadecimal digits each (either letter case), separated by ";", blanks
// around them ignored. False, with no pins, when any of them is malformed: a list that is
// partly wrong is not trusted in part.
bool ParseKeyPins(const std::string& text, std::vector<KeyPin>& pins);
// 64 lower-case hexadecimal digits, for the log.
std::string KeyPinText(const KeyPin& pin);

}  // namespace installrules
