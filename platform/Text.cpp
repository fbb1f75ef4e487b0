#include "platform/Text.h"

namespace qv::platform {
namespace {

template <class Char>
std::basic_string_view<Char> trimRightOf(std::basic_string_view<Char> text, std::basic_string_view<Char> blanks) {
  while (!text.empty() && blanks.find(text.back()) != blanks.npos) text.remove_suffix(1);
  return text;
}

template <class Char>
std::basic_string_view<Char> trimOf(std::basic_string_view<Char> text, std::basic_string_view<Char> blanks) {
  while (!text.empty() && blanks.find(text.front()) != blanks.npos) text.remove_prefix(1);
  return trimRightOf(text, blanks);
}

}  // namespace

std::string_view trim(std::string_view text, std::string_view blanks) { return trimOf(text, blanks); }

std::wstring_view trim(std::wstring_view text, std::wstring_view blanks) { return trimOf(text, blanks); }

std::wstring_view trimRight(std::wstring_view text, std::wstring_view blanks) { return trimRightOf(text, blanks); }

}  // namespace qv::platform
