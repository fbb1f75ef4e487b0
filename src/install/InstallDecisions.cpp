/*
 * Decisions of the install flow as plain functions. Each one takes texts, raw registry bytes or
 * numbers that were already gathered and returns a verdict, and none of them holds state. Some of
 * them work in pairs. PendingRenames produces the list that HasPendingRenameIn searches, and
 * FirstFolderWithoutPendingRenames calls HasPendingRenameIn once per candidate name. HostOfAddress
 * and IsPingableHost vet a host for the ping command whose output ParsePingOutput reads.
 * CounterValue feeds NextFailureCount. KeyPinText writes a pin in a form that ParseKeyPins reads
 * back.
 */
#include "install/InstallDecisions.h"

#include <cctype>
#include <cstdio>
#include <cwctype>

#include "install/RunOutcome.h"

namespace installrules {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits of text from pos on (blanks before them skipped); -1 without any.
int64_t digitsAt(const std::string& text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size() || !isDigit(text[pos])) return -1;
  // Reading stops once the value reaches 100000000, so a long run of digits gives at most nine of
  // them. For example, "  12ms" read from position 0 gives 12.
  int64_t value = 0;
  while (pos < text.size() && isDigit(text[pos]) && value < 100000000) value = value * 10 + (text[pos++] - '0');
  return value;
}

std::wstring lowerWide(std::wstring text) {
  // Case is folded one character at a time through towlower, so the comparisons built on this
  // ignore case only as far as the current C locale maps it.
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

}  // namespace

// The addresses are tried in list order, and copies of used are skipped. For {A, A, B} with used A
// the result is B. An empty list, or one that holds only used, gives nullopt.
std::optional<std::wstring> NextAddressAfterTooManyRequests(const std::vector<std::wstring>& addresses,
                                                             const std::wstring& used) {
  for (const std::wstring& a : addresses) {
    if (a != used) return a;
  }
  return std::nullopt;
}

// The discard reasons are checked first. A task file left without its installer is discarded by
// the installerExists check, before the task file is ever looked at.
EarlierDownloadAction DecideEarlierDownload(const EarlierDownload& found) {
  if (found.fromEmbeddedFile) return EarlierDownloadAction::Discard;
  if (found.recordFound && !found.recordMatches) return EarlierDownloadAction::Discard;
  if (!found.installerExists) return EarlierDownloadAction::Discard;
  // A complete download is kept by its record; an interrupted one needs its task file, or
  // the engine could not tell which of its bytes are real.
  if (found.recordFound) return EarlierDownloadAction::Keep;
  return found.taskFileExists ? EarlierDownloadAction::Keep : EarlierDownloadAction::Discard;
}

// Seconds are truncated and grouped in tens, and each group includes its upper bound. 10000 ms and
// 10999 ms both give s=10, r=0, "[1~10s]". 11000 ms gives q=1, r=1, "[11~20s]". Anything under
// 1000 ms is "0s".
std::string DurationBucket(uint32_t elapsedMs) {
  const int s = static_cast<int>(elapsedMs / 1000);
  const int q = s / 10;
  const int r = s % 10;
  char text[64];
  if (s == 0) {
    std::snprintf(text, sizeof text, "%ds", q);
  } else if (r == 0) {
    std::snprintf(text, sizeof text, "[%d~%ds]", (q - 1) * 10 + 1, q * 10);
  } else {
    std::snprintf(text, sizeof text, "[%d~%ds]", q * 10 + 1, (q + 1) * 10);
  }
  return text;
}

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

DigestCheck DigestToCheck(bool fromEmbeddedFile, const std::wstring& sha256) {
  // A digest made only of blanks, tabs and line breaks counts as absent. In that case the check
  // falls back to MD5, or to none for the embedded record.
  if (sha256.find_first_not_of(L" \t\r\n") != std::wstring::npos) return DigestCheck::Sha256;
  return fromEmbeddedFile ? DigestCheck::None : DigestCheck::Md5;
}

int ParsePingOutput(const std::string& output) {
  // Split into lines; the texts around the numbers are in the system's language and code
  // page, but "TTL=", "=", "<" and the digits are ASCII in every one of them.
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= keeps the text after the last newline as a final line, which is empty when the output
  // ends with one. A \r before each \n is dropped below.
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
    // digitsAt skips blanks after the mark, so "= 12ms" reads as 12. A mark with no digits after
    // it leaves the line uncounted.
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
    // The lines are walked from the last one back to the one after the last reply, so the latest
    // line that qualifies wins.
    const std::string& line = lines[i];
    std::vector<int64_t> numbers;
    for (size_t pos = line.find('='); pos != std::string::npos; pos = line.find('=', pos + 1)) {
      const int64_t n = digitsAt(line, pos + 1);
      if (n >= 0) numbers.push_back(n);
    }
    // The line qualifies when it has exactly three "=" followed by digits and the third number
    // lies between the first two. "= 10ms, = 30ms, = 18ms" gives 18. A packets line such as "= 4,
    // = 4, = 0" fails, because 4 <= 0 is false.
    if (numbers.size() == 3 && numbers[0] <= numbers[2] && numbers[2] <= numbers[1]) {
      return static_cast<int>(numbers[2]);
    }
  }
  // Without a statistics line, the result is the truncated mean of the replies. Replies of 10, 11
  // and 13 ms give 34 / 3 = 11.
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
  // Only ASCII letters, digits, dots and hyphens pass, so blanks, quotes, slashes and colons are
  // all refused.
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '.' || c == '-';
    if (!ok) return false;
  }
  return host.front() != '-';  // never an option of the ping command
}

std::wstring RegistryText(const wchar_t* data, size_t returnedBytes) {
  // The division drops an odd trailing byte. The text ends at the first zero or at the returned
  // length, whichever comes first, so a value stored without its terminating zero is still read
  // whole.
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
  // Only one sign is taken. "  -12x" gives -12, while "abc", "" and "--1" give 0.
  if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) negative = t[i++] == L'-';
  long long value = 0;
  while (i < t.size() && t[i] >= L'0' && t[i] <= L'9' && value < 1000000000) value = value * 10 + (t[i++] - L'0');
  return static_cast<int>(negative ? -value : value);
}

int NextFailureCount(const std::optional<std::wstring>& text) {
  const int now = CounterValue(text);
  // Any count below 1 (missing, zero, negative or unreadable) restarts at 1, and otherwise one is
  // added. "3" gives 4.
  return now >= 1 ? now + 1 : 1;
}

std::string ExtractPageDownloadUrl(const std::string& page) {
  static const std::string kMarker = "data-dl-url='";
  const size_t at = page.find(kMarker);
  if (at == std::string::npos) return {};
  // Only the first attribute is read. Without a closing quote, the value runs to the end of the
  // page.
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

std::vector<PendingRename> PendingRenames(const wchar_t* data, size_t returnedBytes) {
  const size_t chars = returnedBytes / sizeof(wchar_t);
  size_t i = 0;
  // The next string from i on, within the returned length; i moves past its zero.
  auto next = [&] {
    size_t n = 0;
    while (i + n < chars && data[i + n] != L'\0') ++n;
    std::wstring text(data + i, n);
    i += n + 1;
    return text;
  };
  std::vector<PendingRename> pending;
  // For "a\0b\0c\0\0\0" the result is {a, b} and {c, ""}. The zero after c's empty target is an
  // empty source, which ends the list. Data that ends right after a source still keeps that entry,
  // with an empty target.
  while (i < chars) {
    PendingRename entry;
    entry.from = next();
    if (entry.from.empty()) break;  // the list's end
    if (i < chars) entry.to = next();  // empty: a pending delete
    pending.push_back(std::move(entry));
  }
  return pending;
}

bool HasPendingRenameIn(const std::vector<PendingRename>& pending, const std::wstring& folder) {
  std::wstring want = lowerWide(folder);
  while (!want.empty() && (want.back() == L'\\' || want.back() == L'/')) want.pop_back();
  if (want.empty()) return false;
  want += L'\\';
  static const std::wstring kPrefix = L"\\??\\";
  auto inside = [&](const std::wstring& name) {
    if (name.empty()) return false;
    std::wstring e = name.rfind(kPrefix, 0) == 0 ? name.substr(kPrefix.size()) : name;
    if (e.rfind(L"!", 0) == 0) e.erase(0, 1);  // a replacing rename marks its target with "!"
    if (e.rfind(kPrefix, 0) == 0) e.erase(0, kPrefix.size());
    return lowerWide(e).rfind(want, 0) == 0;
  };
  for (const PendingRename& p : pending) {
    if (inside(p.from) || inside(p.to)) return true;
  }
  return false;
}

std::wstring FirstFolderWithoutPendingRenames(const std::vector<PendingRename>& pending, const std::wstring& folder) {
  if (!HasPendingRenameIn(pending, folder)) return folder;
  // Each pair names at most two folders, so one of these 2 * size + 1 names is free.
  for (size_t k = 1; k <= 2 * pending.size() + 1; ++k) {
    // The candidates are siblings, and each pending path lies inside at most one of them. That is
    // why the count of 2 * size + 1 suffices.
    const std::wstring candidate = folder + L" " + std::to_wstring(k);
    if (!HasPendingRenameIn(pending, candidate)) return candidate;
  }
  return folder;
}

std::wstring FinalInstallFolder(const std::wstring& folder, const std::wstring& productName) {
  // The product name is searched for anywhere in the folder, with letter case counted. With
  // product "Prod", "D:\Prod Apps" is kept as it is, and "D:\apps\" becomes "D:\apps\Prod". An
  // empty name leaves every folder unchanged.
  if (folder.find(productName) != std::wstring::npos) return folder;
  std::wstring out = folder;
  while (!out.empty() && out.back() == L'\\') out.pop_back();
  return out + L"\\" + productName;
}

// Below 9 the value steps by one. From 9 on, each step closes a tenth of the gap to 10, so 9
// becomes 9.1, then 9.19, then 9.271, ever more slowly.
float NextSimulatedProgress(float f) { return f >= 9.0f ? f + (10.0f - f) / 10.0f : f + 1.0f; }

bool ParseKeyPins(const std::string& text, std::vector<KeyPin>& pins) {
  // pins is cleared first and filled only after every piece has parsed, so any failure leaves it
  // empty.
  pins.clear();
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<KeyPin> parsed;
  size_t start = 0;
  // The text is split at every ";", including a trailing one. So an empty text, or one ending in
  // ";", yields an empty piece and fails.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    size_t a = start, b = end;
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    if (b - a != 64) return false;
    KeyPin pin{};
    // Each of the 32 bytes is built from two digits, the high one first.
    for (size_t i = 0; i < pin.size(); ++i) {
      const int hi = nibble(text[a + 2 * i]), lo = nibble(text[a + 2 * i + 1]);
      if (hi < 0 || lo < 0) return false;
      pin[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    parsed.push_back(pin);
    start = end + 1;
  }
  pins = std::move(parsed);
  return true;
}

std::string KeyPinText(const KeyPin& pin) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : pin) {
    // The high nibble is written first, so a byte 0xA5 becomes "a5", the same order that
    // ParseKeyPins reads.
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace installrules

// A value that matches none of the cases falls through to "?".
const char* RunOutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Installed: return "installed";
    case RunOutcome::Stopped: return "stopped";
    case RunOutcome::NoWorkFolder: return "no work folder";
    case RunOutcome::NoAddress: return "no usable download address";
    case RunOutcome::DownloadFailed: return "download failed";
    case RunOutcome::NoConnection: return "no internet connection";
    case RunOutcome::Stalled: return "download stalled";
    case RunOutcome::TooManyRequests: return "too many requests at the download address";
    case RunOutcome::NoSpace: return "not enough space for the download";
    case RunOutcome::WriteFailed: return "the download cannot be written";
    case RunOutcome::VerificationFailed: return "installer failed its check";
    case RunOutcome::FolderRefused: return "install folder refused";
    case RunOutcome::InstallerFailed: return "product installer failed";
    case RunOutcome::InstallerTimedOut: return "product installer did not end in time";
  }
  return "?";
}
