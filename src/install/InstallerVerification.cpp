#include "install/InstallerVerification.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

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

// The simple name of the certificate that signed the file's embedded signature.
bool signerName(const std::wstring& path, std::wstring& name) {
  DWORD encoding = 0, contentType = 0, formatType = 0;
  HCERTSTORE rawStore = nullptr;
  HCRYPTMSG rawMsg = nullptr;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &rawStore, &rawMsg,
                        nullptr))
    return false;
  std::unique_ptr<void, StoreCloser> store(rawStore);
  std::unique_ptr<void, MsgCloser> msg(rawMsg);
  DWORD size = 0;
  if (!CryptMsgGetParam(rawMsg, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size == 0) return false;
  std::vector<unsigned char> buffer(size);
  if (!CryptMsgGetParam(rawMsg, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) return false;
  const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
  CERT_INFO wanted{};
  wanted.Issuer = signer->Issuer;
  wanted.SerialNumber = signer->SerialNumber;
  std::unique_ptr<const CERT_CONTEXT, CertFreer> cert(
      CertFindCertificateInStore(rawStore, encoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
  if (!cert) return false;
  wchar_t text[256] = {};
  const DWORD n = CertGetNameStringW(cert.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, 256);
  if (n <= 1) return false;
  name.assign(text);
  return true;
}

}  // namespace

bool HasMakerSignature(qv::platform::InputFile& file, const std::wstring& path, const std::wstring& signer,
                       std::string& reason) {
  if (signer.empty()) {
    reason = "no maker name to check the signature against";
    return false;
  }
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();
  fileInfo.hFile = reinterpret_cast<HANDLE>(file.nativeHandle());  // the locked handle
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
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
  // The system may accept a signature whose root it does not check; the signer's name is
  // what tells our maker's installer from any other signed file.
  std::wstring name;
  if (!signerName(path, name)) {
    reason = "signer certificate not readable";
    return false;
  }
  if (name != signer) {
    reason = "signed by " + qv::platform::toUtf8(name);
    return false;
  }
  return true;
}

void VerifyInstaller(CDownLoadImpl& impl, const std::wstring& path, const std::wstring& md5,
                     const std::wstring& md5Extra, const std::wstring& version, bool needSignature,
                     const std::wstring& signer, VerifiedInstaller& out) {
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
