/*
 * Form-encodes a value byte by byte: unreserved ASCII stays, a space becomes "+", and every other
 * byte becomes "%" plus two hex digits.
 */
#include "UrlEncode.h"

namespace weblog {

namespace {
bool keptAsIs(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}
}  // namespace

std::string UrlEncode(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // At most three output bytes per input byte, so one reservation suffices.
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if (keptAsIs(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High nibble first: byte 0xC3 gives "%C3".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace weblog
