#include "platform/Md5.h"

#include <windows.h>
#include <wincrypt.h>

namespace qv::platform {

namespace digest_detail {

// One provider and one hash object of the given kind, released on every path.
struct DigestState {
  HCRYPTPROV prov = 0;
  HCRYPTHASH hash = 0;
  ~DigestState() {
    if (hash) CryptDestroyHash(hash);
    if (prov) CryptReleaseContext(prov, 0);
  }
  uint32_t acquire(DWORD providerType) {
    if (!CryptAcquireContextW(&prov, nullptr, nullptr, providerType, CRYPT_VERIFYCONTEXT)) {
      prov = 0;
      return GetLastError();
    }
    return 0;
  }
  uint32_t create(ALG_ID algorithm) {
    if (!CryptCreateHash(prov, algorithm, 0, 0, &hash)) {
      hash = 0;
      return GetLastError();
    }
    return 0;
  }
  uint32_t update(const void* data, uint32_t size) {
    return CryptHashData(hash, static_cast<const BYTE*>(data), size, 0) ? 0 : GetLastError();
  }
  uint32_t finish(uint8_t* digest, size_t size) {
    DWORD n = static_cast<DWORD>(size);
    if (!CryptGetHashParam(hash, HP_HASHVAL, digest, &n, 0)) return GetLastError();
    return n == size ? 0 : ERROR_INVALID_DATA;
  }
};

}  // namespace digest_detail

struct Md5::Impl : digest_detail::DigestState {};

Md5::Md5() : impl_(std::make_unique<Impl>()) {}
Md5::~Md5() = default;
uint32_t Md5::acquire() { return impl_->acquire(PROV_RSA_FULL); }
uint32_t Md5::create() { return impl_->create(CALG_MD5); }
uint32_t Md5::hash(const void* data, uint32_t size) { return impl_->update(data, size); }
uint32_t Md5::finish(Digest& digest) { return impl_->finish(digest.data(), digest.size()); }

// SHA-256 needs the AES provider; the full RSA one has no SHA-2.
struct Sha256::Impl : digest_detail::DigestState {};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}
Sha256::~Sha256() = default;
uint32_t Sha256::acquire() { return impl_->acquire(PROV_RSA_AES); }
uint32_t Sha256::create() { return impl_->create(CALG_SHA_256); }
uint32_t Sha256::hash(const void* data, uint32_t size) { return impl_->update(data, size); }
uint32_t Sha256::finish(Digest& digest) { return impl_->finish(digest.data(), digest.size()); }

}  // namespace qv::platform
