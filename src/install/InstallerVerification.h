// The product installer may only run when it is the expected file: the digest named by the
// service's record, or, when the record came from the embedded file (it has no digest), a
// valid signature made with one of our maker's pinned keys. The file stays open, locked
// against writers and deleters, from the check until the process has started, so the bytes
// checked are the bytes run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/InstallDecisions.h"
#include "platform/File.h"

class CDownLoadImpl;

struct VerifiedInstaller {
  bool ok = false;
  uint32_t systemError = 0;   // when the file could not be opened or hashed
  std::string reason;         // for the log
  qv::platform::InputFile file;  // open and locked while ok
};

// What a signature must show when the record carries no digest.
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

// needSignature: the record carries no digest to compare with.
void VerifyInstaller(CDownLoadImpl& impl, const std::wstring& path, const std::wstring& md5,
                     const std::wstring& md5Extra, const std::wstring& version, bool needSignature,
                     const SignerPolicy& signer, VerifiedInstaller& out);
