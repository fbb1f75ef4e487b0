#include "platform/Md5.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace qv::platform {
namespace {
uint32_t lastCryptoError() {
  const unsigned long e = ERR_get_error();
  return e != 0 ? static_cast<uint32_t>(e) : 0xFFFFFFFFu;
}
}  // namespace

namespace digest_detail {
struct DigestState {
  EVP_MD_CTX* ctx = nullptr;
  ~DigestState() {
    if (ctx) EVP_MD_CTX_free(ctx);
  }
  uint32_t acquire() {
    ctx = EVP_MD_CTX_new();
    return ctx ? 0 : lastCryptoError();
  }
  uint32_t create(const EVP_MD* md) { return EVP_DigestInit_ex(ctx, md, nullptr) == 1 ? 0 : lastCryptoError(); }
  uint32_t update(const void* data, uint32_t size) {
    return EVP_DigestUpdate(ctx, data, size) == 1 ? 0 : lastCryptoError();
  }
  uint32_t finish(uint8_t* digest, size_t size) {
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &n) != 1 || n != size) return lastCryptoError();
    return 0;
  }
};
}  // namespace digest_detail

struct Md5::Impl : digest_detail::DigestState {};

Md5::Md5() : impl_(std::make_unique<Impl>()) {}
Md5::~Md5() = default;
uint32_t Md5::acquire() { return impl_->acquire(); }
uint32_t Md5::create() { return impl_->create(EVP_md5()); }
uint32_t Md5::hash(const void* data, uint32_t size) { return impl_->update(data, size); }
uint32_t Md5::finish(Digest& digest) { return impl_->finish(digest.data(), digest.size()); }

struct Sha256::Impl : digest_detail::DigestState {};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}
Sha256::~Sha256() = default;
uint32_t Sha256::acquire() { return impl_->acquire(); }
uint32_t Sha256::create() { return impl_->create(EVP_sha256()); }
uint32_t Sha256::hash(const void* data, uint32_t size) { return impl_->update(data, size); }
uint32_t Sha256::finish(Digest& digest) { return impl_->finish(digest.data(), digest.size()); }

}  // namespace qv::platform
