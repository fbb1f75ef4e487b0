// The source selection's rules as plain functions, apart from the transfers and system calls
// that feed them (install/SourceSelection.h): which addresses may be used, the product page's
// address, the ping's output, which measured address wins and how the measurements are
// reported, the content-delivery failure counter (install/ProductRegistry.h keeps it), the
// next address after the content-delivery address refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace installrules {

// Whether a download or page address may be used: any web address, or only https ones.
bool AddressAllowed(const std::wstring& address, bool httpsOnly);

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

// After result -4: the first address of the list that differs from the one just used.
std::optional<std::wstring> NextAddressAfterTooManyRequests(const std::vector<std::wstring>& addresses,
                                                             const std::wstring& used);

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

}  // namespace installrules
