// Small text helpers every layer shares.
#pragma once

#include <string_view>

namespace qv::platform {

// Blanks, line ends included: what a caller that names no set of its own trims.
inline constexpr std::string_view kBlanks = " \t\r\n";
inline constexpr std::wstring_view kWideBlanks = L" \t\r\n";

// `text` without the leading and trailing characters found in `blanks`; a view into `text`.
std::string_view trim(std::string_view text, std::string_view blanks = kBlanks);
std::wstring_view trim(std::wstring_view text, std::wstring_view blanks = kWideBlanks);

// `text` without the trailing characters found in `blanks`.
std::wstring_view trimRight(std::wstring_view text, std::wstring_view blanks = kWideBlanks);

}  // namespace qv::platform
