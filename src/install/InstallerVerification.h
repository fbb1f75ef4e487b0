// The product installer may only run when it carries a valid signature made with one of our
// maker's pinned keys, whatever the record says, and when it also has the digest the record
// names: its SHA-256 when the record has one, else (records from the service) its MD5. A
// digest comes from the same answer as the address, so it never replaces the signature. The
// file stays open, locked against writers and deleters, from the check until the process has
// started, so the bytes checked are the bytes run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/InstallerVerificationRules.h"
#include "platform/File.h"

class CDownLoadImpl;

struct VerifiedInstaller {
  bool ok = false;
  uint32_t systemError = 0;   // when the file could not be opened or hashed
  std::string reason;         // for the log
  qv::platform::InputFile file;  // open and locked while ok
};

// What the signature must show.
struct SignerPolicy {
  std::vector<installrules::KeyPin> keyPins;  // the signing certificate's key is one of them
  uint32_t revocationTimeoutMs = 10000;       // all revocation look-ups together
};

// Checks the signature of the open file at path: valid and trusted by the system, made with
// a pinned key, its certificate not known to be revoked (a revocation answer that cannot be
// had, as on an offline machine, does not refuse it). reason says why not, or notes what
// could not be checked.
bool HasMakerSignature(qv::platform::InputFile& file, const std::wstring& path, const SignerPolicy& policy,
                       std::string& reason);

// What the product record expects of the file besides the signature.
struct ExpectedInstaller {
  std::wstring md5, md5Extra, sha256;
  std::wstring version;           // for the download record
  bool fromEmbeddedFile = false;  // the embedded record carries no MD5 to hold the file to
};

void VerifyInstaller(CDownLoadImpl& impl, const std::wstring& path, const ExpectedInstaller& expected,
                     const SignerPolicy& signer, VerifiedInstaller& out);
