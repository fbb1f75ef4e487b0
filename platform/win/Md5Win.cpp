#include "platform/Md5.h"

#include <windows.h>
#include <wincrypt.h>

namespace qv::platform {

struct Md5::Impl {
  HCRYPTPROV prov = 0;
  HCRYPTHASH hash = 0;
  ~Impl() {
    if (hash) CryptDestroyHash(hash);
    if (prov) CryptReleaseContext(prov, 0);
  }
};

Md5::Md5() : impl_(std::make_unique<Impl>()) {}
Md5::~Md5() = default;

uint32_t Md5::acquire() {
  if (!CryptAcquireContextW(&impl_->prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    impl_->prov = 0;
    return GetLastError();
  }
  return 0;
}

uint32_t Md5::create() {
  if (!CryptCreateHash(impl_->prov, CALG_MD5, 0, 0, &impl_->hash)) {
    impl_->hash = 0;
    return GetLastError();
  }
  return 0;
}

uint32_t Md5::hash(const void* data, uint32_t size) {
  return CryptHashData(impl_->hash, static_cast<const BYTE*>(data), size, 0) ? 0 : GetLastError();
}

uint32_t Md5::finish(Digest& digest) {
  DWORD n = static_cast<DWORD>(digest.size());
  if (!CryptGetHashParam(impl_->hash, HP_HASHVAL, digest.data(), &n, 0)) return GetLastError();
  return n == digest.size() ? 0 : ERROR_INVALID_DATA;
}

}  // namespace qv::platform
