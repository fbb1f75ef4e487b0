/*
 * Fills printf-style templates without ever passing the template to printf. expand copies the
 * template character by character, turns "%%" into "%", and gives the first directive whose
 * conversion matches the wanted one to a fill callback; parseDirective decides what counts as a
 * directive. Each formatTemplate overload supplies the callback: for 'f' it rebuilds a checked
 * format and calls snprintf with the double, for 's' it inserts the given text.
 */
#include "core/Template.h"

#include <cstdio>

namespace qvui {
namespace {

struct Directive {
  std::size_t length = 0;     // characters from '%' to the conversion, inclusive
  std::string flags;  // flags, width and precision, ASCII
  wchar_t conversion = 0;     // 'f', 's' ('l' of "%ls" folded in)
};

bool parseDirective(std::wstring_view s, Directive& d) {
  // s starts at '%'
  std::size_t i = 1;
  std::string flags;
  while (i < s.size() && std::wstring_view(L"-+ 0#").find(s[i]) != std::wstring_view::npos) flags += static_cast<char>(s[i++]);
  int digits = 0;
  // Width takes at most three digits. With "%1234f" the fourth digit becomes the conversion, so
  // the directive is rejected and stays literal.
  while (i < s.size() && s[i] >= L'0' && s[i] <= L'9' && digits < 3) { flags += static_cast<char>(s[i++]); ++digits; }
  if (i < s.size() && s[i] == L'.') {
    flags += '.';
    ++i;
    digits = 0;
    while (i < s.size() && s[i] >= L'0' && s[i] <= L'9' && digits < 2) { flags += static_cast<char>(s[i++]); ++digits; }
  }
  // A single 'l' is skipped, so "%ls" and "%lf" count as 's' and 'f'.
  if (i < s.size() && s[i] == L'l') ++i;
  if (i >= s.size()) return false;
  d.conversion = s[i];
  d.flags = flags;
  d.length = i + 1;
  return d.conversion == L'f' || d.conversion == L's';
}

template <typename Fill>
std::wstring expand(std::wstring_view tmpl, wchar_t wanted, Fill fill) {
  std::wstring out;
  bool filled = false;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != L'%') {
      out += tmpl[i];
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    Directive d;
    // Only the first matching directive is filled. For example, "%.1f of %.1f" with 2 gives "2.0
    // of %.1f". A rejected '%' falls through and is copied, and the characters after it follow as
    // plain text.
    if (!filled && parseDirective(tmpl.substr(i), d) && d.conversion == wanted) {
      out += fill(d.flags);
      filled = true;
      i += d.length - 1;
      continue;
    }
    out += L'%';
  }
  return out;
}

}  // namespace

std::wstring formatTemplate(std::wstring_view tmpl, double value) {
  return expand(tmpl, L'f', [value](const std::string& flags) {
    char buf[64];
    // The directive was checked above: flags, at most three width and two precision digits.
    const std::string fmt = "%" + flags + "f";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // "%0.f" with 45.6 writes "46". snprintf cuts any output longer than 63 characters.
    std::snprintf(buf, sizeof buf, fmt.c_str(), value);
#pragma GCC diagnostic pop
    // The narrow digits are widened one character at a time, up to the terminating zero.
    return std::wstring(buf, buf + std::string(buf).size());
  });
}

std::wstring formatTemplate(std::wstring_view tmpl, std::wstring_view text) {
  // The flags are ignored here, so "%10s" inserts the text without padding.
  return expand(tmpl, L's', [text](const std::string&) { return std::wstring(text); });
}

}  // namespace qvui
