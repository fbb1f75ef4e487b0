// Texts as screen readers get them: the words of marked-up text, without the blanks a
// layout puts around them.
#pragma once

#include <string>

namespace qvui {

std::wstring plainText(const std::wstring& text);
std::wstring trimmed(std::wstring text);
// Both: the words a control's text reads as.
std::wstring spokenWords(const std::wstring& text);

}  // namespace qvui
