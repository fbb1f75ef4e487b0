/*
 * Parses layout attribute text: integers, comma lists of integers for rectangles and sizes, hex
 * colours, flags, and element-style attribute lists. Every parser trims spaces and tabs through
 * trimBlanks, builds its value locally and writes the output only once the whole text has been
 * accepted.
 */
#include "core/Attributes.h"

#include <climits>

#include "platform/Text.h"

namespace qvui {
namespace {

// Splits "a,b,c" into exactly n integers.
bool parseList(std::string_view s, int* values, int n) {
  // Every item but the last must be followed by a comma, and the last must have none. Example with
  // n=4: "1,2" fails at i=1, where no comma remains but the item is not last. With n=2, "1,2,3"
  // fails because a comma follows the last item. parseInt trims each item.
  for (int i = 0; i < n; ++i) {
    const std::size_t comma = s.find(',');
    const bool last = i == n - 1;
    if (last != (comma == std::string_view::npos)) return false;
    if (!parseInt(s.substr(0, comma), values[i])) return false;
    if (!last) s.remove_prefix(comma + 1);
  }
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view trimBlanks(std::string_view s) { return qv::platform::trim(s, " \t"); }

bool parseInt(std::string_view s, int& out) {
  s = trimBlanks(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Nine digits at most (999999999), so v cannot overflow int. A bare sign leaves nothing and
  // fails.
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    // The text is trimmed before the sign is removed, so "- 5" fails on the space.
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = negative ? -v : v;
  return true;
}

bool parseRect(std::string_view s, Rect4& out) {
  int v[4];
  if (!parseList(s, v, 4)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool parseSize(std::string_view s, Size2& out) {
  int v[2];
  if (!parseList(s, v, 2)) return false;
  out = {v[0], v[1]};
  return true;
}

bool parseColor(std::string_view s, std::uint32_t& argb) {
  s = trimBlanks(s);
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() != 6 && s.size() != 8) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  // Six digits get full alpha: "#ff0000" gives 0xFFFF0000, while "80ff0000" stays 0x80FF0000.
  argb = s.size() == 6 ? (0xFF000000u | v) : v;
  return true;
}

bool parseBool(std::string_view s, bool& out) {
  s = trimBlanks(s);
  // Only these exact lowercase words and digits are accepted.
  if (s == "true" || s == "1") { out = true; return true; }
  if (s == "false" || s == "0") { out = false; return true; }
  return false;
}

bool parseAttributeList(std::string_view s, std::vector<std::pair<std::string, std::string>>& out) {
  std::vector<std::pair<std::string, std::string>> list;
  s = trimBlanks(s);
  while (!s.empty()) {
    const std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = trimBlanks(s.substr(0, eq));
    s = trimBlanks(s.substr(eq + 1));
    if (key.empty() || s.empty() || (s.front() != '"' && s.front() != '\'')) return false;
    // A value ends at the next quote of the same kind and has no escapes, so 'x"y' gives x"y.
    // Example: a="1" b='2' gives {a,1},{b,2}. An empty text gives an empty list and true.
    const std::size_t end = s.find(s.front(), 1);
    if (end == std::string_view::npos) return false;
    list.emplace_back(std::string(key), std::string(s.substr(1, end - 1)));
    s = trimBlanks(s.substr(end + 1));
  }
  out = std::move(list);
  return true;
}

}  // namespace qvui
