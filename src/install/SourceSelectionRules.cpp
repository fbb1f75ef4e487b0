#include "install/SourceSelectionRules.h"

#include <cctype>
#include <cstdio>
#include <cwctype>

namespace installrules {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits of text from pos on (blanks before them skipped); -1 without any.
int64_t digitsAt(const std::string& text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size() || !isDigit(text[pos])) return -1;
  int64_t value = 0;
  while (pos < text.size() && isDigit(text[pos]) && value < 100000000) value = value * 10 + (text[pos++] - '0');
  return value;
}

}  // namespace

bool AddressAllowed(const std::wstring& address, bool httpsOnly) {
  auto startsNoCase = [&address](const wchar_t* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
      if (i >= address.size() || std::towlower(address[i]) != static_cast<wint_t>(prefix[i])) return false;
    }
    return true;
  };
  if (startsNoCase(L"https://")) return true;
  return !httpsOnly && startsNoCase(L"http://");
}

int ParsePingOutput(const std::string& output) {
  // Split into lines; the texts around the numbers are in the system's language and code
  // page, but "TTL=", "=", "<" and the digits are ASCII in every one of them.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }

  int64_t sum = 0;
  int count = 0;
  size_t lastReplyLine = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t ttl = line.find("TTL=");
    if (ttl == std::string::npos) continue;
    // The reply time sits between the last "=" or "<" before "TTL=" and its unit.
    const size_t mark = line.find_last_of("=<", ttl == 0 ? 0 : ttl - 1);
    if (mark == std::string::npos) continue;
    const int64_t ms = digitsAt(line, mark + 1);
    if (ms < 0) continue;
    sum += ms;
    ++count;
    lastReplyLine = i;
  }
  if (count == 0) return -2;

  // The times line closes the statistics after the replies: three "= number" groups, the last
  // of which is the average (minimum, maximum, average in every language).
  for (size_t i = lines.size(); i-- > lastReplyLine + 1;) {
    const std::string& line = lines[i];
    std::vector<int64_t> numbers;
    for (size_t pos = line.find('='); pos != std::string::npos; pos = line.find('=', pos + 1)) {
      const int64_t n = digitsAt(line, pos + 1);
      if (n >= 0) numbers.push_back(n);
    }
    if (numbers.size() == 3 && numbers[0] <= numbers[2] && numbers[2] <= numbers[1]) {
      return static_cast<int>(numbers[2]);
    }
  }
  return static_cast<int>(sum / count);
}

std::string HostOfAddress(const std::string& address) {
  const size_t slashes = address.find("//");
  if (slashes == std::string::npos) return {};
  const size_t begin = slashes + 2;
  const size_t end = address.find('/', begin);
  return address.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool IsPingableHost(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '.' || c == '-';
    if (!ok) return false;
  }
  return host.front() != '-';  // never an option of the ping command
}

std::wstring RegistryText(const wchar_t* data, size_t returnedBytes) {
  const size_t chars = returnedBytes / sizeof(wchar_t);
  size_t n = 0;
  while (n < chars && data[n] != L'\0') ++n;
  return std::wstring(data, n);
}

int CounterValue(const std::optional<std::wstring>& text) {
  if (!text) return 0;
  // Leading blanks, a sign and digits; anything else is 0.
  size_t i = 0;
  const std::wstring& t = *text;
  while (i < t.size() && (t[i] == L' ' || t[i] == L'\t')) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) negative = t[i++] == L'-';
  long long value = 0;
  while (i < t.size() && t[i] >= L'0' && t[i] <= L'9' && value < 1000000000) value = value * 10 + (t[i++] - L'0');
  return static_cast<int>(negative ? -value : value);
}

int NextFailureCount(const std::optional<std::wstring>& text) {
  const int now = CounterValue(text);
  return now >= 1 ? now + 1 : 1;
}

std::string ExtractPageDownloadUrl(const std::string& page) {
  static const std::string kMarker = "data-dl-url='";
  const size_t at = page.find(kMarker);
  if (at == std::string::npos) return {};
  const size_t begin = at + kMarker.size();
  const size_t end = page.find('\'', begin);
  std::string value = page.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  std::string scheme;
  for (size_t i = 0; i < value.size() && i < 8; ++i) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(value[i])));
  if (scheme.rfind("http://", 0) != 0 && scheme.rfind("https://", 0) != 0) return {};
  // An address is one token: blanks or control characters make it something else.
  for (unsigned char c : value) {
    if (c <= ' ' || c == 0x7f) return {};
  }
  return value;
}

std::optional<std::wstring> NextAddressAfterTooManyRequests(const std::vector<std::wstring>& addresses,
                                                             const std::wstring& used) {
  for (const std::wstring& a : addresses) {
    if (a != used) return a;
  }
  return std::nullopt;
}

int BestMeasurement(const std::vector<Measurement>& results) {
  int best = -1;
  int64_t bestBytes = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].measured && results[i].bytes > bestBytes) {
      bestBytes = results[i].bytes;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::string PingAndSizeLabel(const std::vector<int64_t>& record) {
  int64_t v[4] = {-1, -1, -1, -1};
  for (size_t i = 0; i < record.size() && i < 4; ++i) v[i] = record[i];
  char text[128];
  std::snprintf(text, sizeof text, "%lld, %lld, %lld, %lld", static_cast<long long>(v[0]),
                static_cast<long long>(v[1]), static_cast<long long>(v[2]), static_cast<long long>(v[3]));
  return text;
}

}  // namespace installrules
