// The product installer may only run when it is the expected file: the digest named by the
// service's record, or, when the record came from the embedded file (it has no digest), a
// valid signature of our maker. The file stays open, locked against writers and deleters,
// from the check until the process has started, so the bytes checked are the bytes run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/File.h"

class CDownLoadImpl;

struct VerifiedInstaller {
  bool ok = false;
  uint32_t systemError = 0;   // when the file could not be opened or hashed
  std::string reason;         // for the log
  qv::platform::InputFile file;  // open and locked while ok
};

// Checks the signature of the open file at path: valid, trusted by the system, and signed
// by signer (the certificate's simple name, exact). reason says why not.
bool HasMakerSignature(qv::platform::InputFile& file, const std::wstring& path, const std::wstring& signer,
                       std::string& reason);

// needSignature: the record carries no digest to compare with.
void VerifyInstaller(CDownLoadImpl& impl, const std::wstring& path, const std::wstring& md5,
                     const std::wstring& md5Extra, const std::wstring& version, bool needSignature,
                     const std::wstring& signer, VerifiedInstaller& out);
