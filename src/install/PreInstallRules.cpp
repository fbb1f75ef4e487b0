#include "install/PreInstallRules.h"

#include <cwctype>

namespace installrules {
namespace {

std::wstring lowerWide(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

}  // namespace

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
    const std::wstring candidate = folder + L" " + std::to_wstring(k);
    if (!HasPendingRenameIn(pending, candidate)) return candidate;
  }
  return folder;
}

std::wstring FinalInstallFolder(const std::wstring& folder, const std::wstring& productName) {
  if (folder.find(productName) != std::wstring::npos) return folder;
  std::wstring out = folder;
  while (!out.empty() && out.back() == L'\\') out.pop_back();
  return out + L"\\" + productName;
}

}  // namespace installrules
