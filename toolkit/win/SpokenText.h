// Texts as screen readers get them: the words of marked-up text, without the blanks a
// layout puts around them.
#pragma once

#include <string>

namespace qvui {

std::wstring plainText(const std::wstring& text);
// The words a control's text reads as: its plain text without the blanks around it.
std::wstring spokenWords(const std::wstring& text);

}  // namespace qvui
