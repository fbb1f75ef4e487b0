/*
 * Converts between UTF-8 and wide strings. On 16-bit wchar_t it writes and reads surrogate pairs
 * for code points above U+FFFF. Malformed input does not stop decoding: invalid bytes, overlong
 * forms, surrogate values and values above U+10FFFF are each replaced with U+FFFD. The one
 * exception is a sequence cut short at the end of the input, which ends decoding after its
 * replacement.
 */
#include "core/Utf8.h"

namespace qvui {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// For example, U+1F600 becomes 0xD83D 0xDE00 on 16-bit wchar_t. With 32-bit wchar_t the code point
// is stored as it is.
void append(std::wstring& out, char32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
      return;
    }
  }
  out.push_back(static_cast<wchar_t>(cp));
}

}  // namespace

std::wstring widen(std::string_view in) {
  std::wstring out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    int len = 0;
    char32_t cp = 0;
    if (b < 0x80) { out.push_back(static_cast<wchar_t>(b)); ++i; continue; }
    if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; }
    else { append(out, kReplacement); ++i; continue; }
    // A sequence cut short at the end of the input yields one U+FFFD, and the bytes after its lead
    // byte are dropped.
    if (i + static_cast<std::size_t>(len) > in.size()) { append(out, kReplacement); break; }
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (c & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    // Only the lead byte is consumed, so the following bytes are decoded again on their own. For
    // example, C3 28 gives U+FFFD then '(', and the overlong C0 80 gives two U+FFFD.
    if (!ok || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      append(out, kReplacement);
      ++i;
      continue;
    }
    append(out, cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::string narrow(std::wstring_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cp = static_cast<char32_t>(in[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // A high surrogate joins the next unit only when that unit is a low surrogate. A lone
      // surrogate falls through to the replacement below.
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size()) {
        const auto lo = static_cast<char32_t>(in[i + 1]);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          ++i;
        }
      }
    }
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    // For example, 'é' (U+00E9) becomes C3 A9. A replaced value is written as EF BF BD.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace qvui
