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

#include "engine/DownLoadImpl.h"
#include "platform/Utf8.h"

namespace {

std::string hex32(LONG code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

struct StoreCloser {
  void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};
struct MsgCloser {
  void operator()(void* msg) const { CryptMsgClose(static_cast<HCRYPTMSG>(msg)); }
};
struct CertFreer {
  void operator()(const CERT_CONTEXT* cert) const { CertFreeCertificateContext(cert); }
};
struct ChainFreer {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using CertPtr = std::unique_ptr<const CERT_CONTEXT, CertFreer>;

// The certificate that signed the file's embedded signature. It keeps the signature's
// certificate store (with any intermediate certificates) alive until it is freed.
CertPtr signerCertificate(const std::wstring& path) {
  DWORD encoding = 0, contentType = 0, formatType = 0;
  HCERTSTORE rawStore = nullptr;
  HCRYPTMSG rawMsg = nullptr;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &rawStore, &rawMsg,
                        nullptr))
    return nullptr;
  std::unique_ptr<void, StoreCloser> store(rawStore);
  std::unique_ptr<void, MsgCloser> msg(rawMsg);
  DWORD size = 0;
  if (!CryptMsgGetParam(rawMsg, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size == 0) return nullptr;
  std::vector<unsigned char> buffer(size);
  if (!CryptMsgGetParam(rawMsg, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) return nullptr;
  const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
  CERT_INFO wanted{};
  wanted.Issuer = signer->Issuer;
  wanted.SerialNumber = signer->SerialNumber;
  return CertPtr(CertFindCertificateInStore(rawStore, encoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
}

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
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (trust != ERROR_SUCCESS) {
    reason = "signature not valid: " + hex32(trust);
    return false;
  }
  // Anyone can make a certificate that carries our maker's name; only the maker holds the
  // pinned keys.
  const CertPtr cert = signerCertificate(path);
  if (!cert) {
    reason = "signer certificate not readable";
    return false;
  }
  installrules::KeyPin pin{};
  if (!keyPinOf(cert.get(), pin)) {
    reason = "signing key not readable";
    return false;
  }
  if (std::find(policy.keyPins.begin(), policy.keyPins.end(), pin) == policy.keyPins.end()) {
    reason = "signed by \"" + simpleName(cert.get()) + "\" with a key that is not pinned: " +
             installrules::KeyPinText(pin);
    return false;
  }
  switch (revocationOf(cert.get(), policy.revocationTimeoutMs)) {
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

void VerifyInstaller(CDownLoadImpl& impl, const std::wstring& path, const std::wstring& md5,
                     const std::wstring& md5Extra, const std::wstring& version, bool needSignature,
                     const SignerPolicy& signer, VerifiedInstaller& out) {
  out.ok = false;
  if (const uint32_t rc = out.file.openLocked(qv::platform::toUtf8(path))) {
    out.systemError = rc;
    out.reason = "cannot open the installer: " + std::to_string(rc);
    return;
  }
  // The digest is taken in any case: it leaves the record for the next run.
  const int digest = impl.checkMD5(out.file, path, md5, md5Extra, version);
  if (needSignature) {
    out.ok = HasMakerSignature(out.file, path, signer, out.reason);
    return;
  }
  if (digest == 1) {
    out.ok = true;
    return;
  }
  out.systemError = digest == 0 ? 0 : static_cast<uint32_t>(digest);
  out.reason = digest == 0 ? "digest differs" : "digest not computed: " + std::to_string(digest);
}
