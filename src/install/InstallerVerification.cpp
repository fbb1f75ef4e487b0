// The chain parameters carry the bound of the revocation look-ups.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS

#include "install/InstallerVerification.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <easylogging++.h>

#include "engine/ChunkedHash.h"
#include "engine/DownLoadImpl.h"
#include "engine/DownloadRecord.h"
#include "platform/Md5.h"
#include "platform/Utf8.h"

namespace {

std::string hex32(LONG code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

struct ChainFreer {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};

std::string simpleName(const CERT_CONTEXT* cert) {
  wchar_t text[256] = {};
  const DWORD n = CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, 256);
  return n > 1 ? qv::platform::toUtf8(text) : std::string("(no name)");
}

// SHA-256 of the certificate's SubjectPublicKeyInfo in its DER form.
bool keyPinOf(const CERT_CONTEXT* cert, installrules::KeyPin& pin) {
  const CERT_PUBLIC_KEY_INFO* key = &cert->pCertInfo->SubjectPublicKeyInfo;
  DWORD size = 0;
  if (!CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, nullptr, &size) || size == 0) return false;
  std::vector<BYTE> der(size);
  if (!CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, der.data(), &size)) return false;
  DWORD n = static_cast<DWORD>(pin.size());
  return CryptHashCertificate2(L"SHA256", 0, nullptr, der.data(), size, pin.data(), &n) && n == pin.size();
}

enum class Revocation { Good, Revoked, Unknown };

// Revocation of the signing certificate and the certificates above it (the root is the
// system's to trust). Best effort: the look-ups together are bounded, and an answer that
// cannot be had is Unknown, not a refusal.
Revocation revocationOf(const CERT_CONTEXT* cert, uint32_t timeoutMs) {
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.dwUrlRetrievalTimeout = timeoutMs;
  PCCERT_CHAIN_CONTEXT raw = nullptr;
  if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para,
                               CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT,
                               nullptr, &raw))
    return Revocation::Unknown;
  std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer> chain(raw);
  const DWORD status = chain->TrustStatus.dwErrorStatus;
  if (status & CERT_TRUST_IS_REVOKED) return Revocation::Revoked;
  if (status & (CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION)) return Revocation::Unknown;
  return Revocation::Good;
}

// Ends the verification's state (its signer, certificates and stores) on every path.
class TrustState {
 public:
  TrustState(WINTRUST_DATA& data, GUID& action) : data_(data), action_(action) {}
  ~TrustState() {
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  TrustState(const TrustState&) = delete;
  TrustState& operator=(const TrustState&) = delete;

 private:
  WINTRUST_DATA& data_;
  GUID& action_;
};

}  // namespace

bool HasMakerSignature(qv::platform::InputFile& file, const std::wstring& path, const SignerPolicy& policy,
                       std::string& reason) {
  if (policy.keyPins.empty()) {
    reason = "no signing key pinned to check the signature against";
    return false;
  }
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();
  fileInfo.hFile = reinterpret_cast<HANDLE>(file.nativeHandle());  // the locked handle
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // Revocation is looked up below, where an unreachable answer can be told from a revoked
  // certificate.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  file.rewind();
  const LONG trust = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  const TrustState state(data, action);
  if (trust != ERROR_SUCCESS) {
    reason = "signature not valid: " + hex32(trust);
    return false;
  }
  // The signer whose signature was just verified, from the verification's own state: a second
  // reading of the file could meet other bytes or another signature.
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
  CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  CRYPT_PROVIDER_CERT* signerCert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
  const CERT_CONTEXT* cert = signerCert ? signerCert->pCert : nullptr;
  if (!cert) {
    reason = "signer certificate not readable";
    return false;
  }
  // Anyone can make a certificate that carries our maker's name; only the maker holds the
  // pinned keys.
  installrules::KeyPin pin{};
  if (!keyPinOf(cert, pin)) {
    reason = "signing key not readable";
    return false;
  }
  if (std::find(policy.keyPins.begin(), policy.keyPins.end(), pin) == policy.keyPins.end()) {
    reason = "signed by \"" + simpleName(cert) + "\" with a key that is not pinned: " + installrules::KeyPinText(pin);
    return false;
  }
  switch (revocationOf(cert, policy.revocationTimeoutMs)) {
    case Revocation::Revoked:
      reason = "signing certificate revoked";
      return false;
    case Revocation::Unknown:
      reason = "revocation of the signing certificate not known";
      break;
    case Revocation::Good:
      break;
  }
  return true;
}

namespace {

// 0 with the file's SHA-256 as 64 lower-case hexadecimal digits, or the system's error code.
uint32_t sha256Of(qv::platform::InputFile& file, std::string& hex) {
  if (!file.rewind()) return ERROR_SEEK;
  qv::platform::Sha256 sha;
  if (const uint32_t rc = sha.acquire()) return rc;
  if (const uint32_t rc = sha.create()) return rc;
  const ChunkedHashResult hashed = hashFileChunks(file, sha);
  if (hashed.step != ChunkedHashResult::OK) return hashed.code ? hashed.code : ERROR_READ_FAULT;
  qv::platform::Sha256::Digest digest{};
  if (const uint32_t rc = sha.finish(digest)) return rc;
  char text[65] = {};
  for (size_t i = 0; i < digest.size(); ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  hex.assign(text, 64);
  return 0;
}

}  // namespace

void VerifyInstaller(CDownLoadImpl& impl, const std::wstring& path, const ExpectedInstaller& expected,
                     const SignerPolicy& signer, VerifiedInstaller& out) {
  out.ok = false;
  if (const uint32_t rc = out.file.openLocked(qv::platform::toUtf8(path))) {
    out.systemError = rc;
    out.reason = "cannot open the installer: " + std::to_string(rc);
    return;
  }
  // The MD5 is taken in any case: it leaves the record for the next run.
  const int md5 = impl.checkMD5(out.file, path, expected.md5, expected.md5Extra, expected.version);
  switch (installrules::DigestToCheck(expected.fromEmbeddedFile, expected.sha256)) {
    case installrules::DigestCheck::Sha256: {
      std::string actual;
      if (const uint32_t rc = sha256Of(out.file, actual)) {
        out.systemError = rc;
        out.reason = "SHA-256 not computed: " + std::to_string(rc);
        return;
      }
      LOG(INFO) << " SHA-256 hash of file " << qv::platform::toUtf8(path) << " is " << actual;
      if (!downloadrecord::DigestEquals(actual, expected.sha256)) {
        out.reason = "SHA-256 differs";
        return;
      }
      break;
    }
    case installrules::DigestCheck::Md5:
      if (md5 != 1) {
        out.systemError = md5 == 0 ? 0 : static_cast<uint32_t>(md5);
        out.reason = md5 == 0 ? "digest differs" : "digest not computed: " + std::to_string(md5);
        return;
      }
      break;
    case installrules::DigestCheck::None:
      break;
  }
  out.ok = HasMakerSignature(out.file, path, signer, out.reason);
}
