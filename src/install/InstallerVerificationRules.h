// The verification's rules as plain functions, apart from the certificate and hash calls
// (install/InstallerVerification.h): which digest the installer is held to, and the pinned
// signing keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace installrules {

// Which digest of the record the product installer is held to, besides the signature: its
// SHA-256 when the record names one; else its MD5, except for the embedded record (it has
// none).
enum class DigestCheck { None, Md5, Sha256 };
DigestCheck DigestToCheck(bool fromEmbeddedFile, const std::wstring& sha256);

// A signing key the product installer may carry: the SHA-256 of its certificate's
// SubjectPublicKeyInfo (DER).
using KeyPin = std::array<uint8_t, 32>;
// Pins written as 64 hexadecimal digits each (either letter case), separated by ";", blanks
// around them ignored. False, with no pins, when any of them is malformed: a list that is
// partly wrong is not trusted in part.
bool ParseKeyPins(const std::string& text, std::vector<KeyPin>& pins);
// 64 lower-case hexadecimal digits, for the log.
std::string KeyPinText(const KeyPin& pin);

}  // namespace installrules
