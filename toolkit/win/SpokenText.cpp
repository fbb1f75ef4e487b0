#include "win/SpokenText.h"

#include "core/Markup.h"

namespace qvui {

std::wstring plainText(const std::wstring& text) {
  if (text.find(L'{') == std::wstring::npos) return text;
  return parseMarkup(text).plain();
}

std::wstring trimmed(std::wstring text) {
  const auto first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  text.erase(text.find_last_not_of(L" \t\r\n") + 1);
  return text.substr(first);
}

std::wstring spokenWords(const std::wstring& text) { return trimmed(plainText(text)); }

}  // namespace qvui
