/*
 * Turns marked-up text into the plain words that screen readers get.
 */
#include "win/SpokenText.h"

#include "core/Markup.h"
#include "platform/Text.h"

namespace qvui {

std::wstring plainText(const std::wstring& text) {
  // Text without any brace skips the markup parser.
  if (text.find(L'{') == std::wstring::npos) return text;
  return parseMarkup(text).plain();
}

std::wstring spokenWords(const std::wstring& text) { return std::wstring(qv::platform::trim(plainText(text))); }

}  // namespace qvui
