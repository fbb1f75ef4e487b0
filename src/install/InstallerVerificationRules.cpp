/*
 * Decides which digest the installer is held to, and reads and writes pinned signing keys as
 * hexadecimal text; nothing is shared between the functions.
 */
#include "install/InstallerVerificationRules.h"

namespace installrules {

DigestCheck DigestToCheck(bool fromEmbeddedFile, const std::wstring& sha256) {
  // Any character other than a blank, tab or line break means a SHA-256 is named; an all-blank
  // value counts as none.
  if (sha256.find_first_not_of(L" \t\r\n") != std::wstring::npos) return DigestCheck::Sha256;
  return fromEmbeddedFile ? DigestCheck::None : DigestCheck::Md5;
}

bool ParseKeyPins(const std::string& text, std::vector<KeyPin>& pins) {
  pins.clear();
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<KeyPin> parsed;
  size_t start = 0;
  // "<=" lets the piece after the last ';' be read too, so an empty text or a trailing ';' yields
  // an empty piece that fails the length check.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    size_t a = start, b = end;
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    if (b - a != 64) return false;
    KeyPin pin{};
    for (size_t i = 0; i < pin.size(); ++i) {
      const int hi = nibble(text[a + 2 * i]), lo = nibble(text[a + 2 * i + 1]);
      if (hi < 0 || lo < 0) return false;
      pin[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    parsed.push_back(pin);
    start = end + 1;
  }
  pins = std::move(parsed);
  return true;
}

std::string KeyPinText(const KeyPin& pin) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : pin) {
    // High nibble first: byte 0x3F gives "3f".
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace installrules
