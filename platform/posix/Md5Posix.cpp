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

struct Md5::Impl {
  EVP_MD_CTX* ctx = nullptr;
  ~Impl() {
    if (ctx) EVP_MD_CTX_free(ctx);
  }
};

Md5::Md5() : impl_(std::make_unique<Impl>()) {}
Md5::~Md5() = default;

uint32_t Md5::acquire() {
  impl_->ctx = EVP_MD_CTX_new();
  return impl_->ctx ? 0 : lastCryptoError();
}

uint32_t Md5::create() {
  return EVP_DigestInit_ex(impl_->ctx, EVP_md5(), nullptr) == 1 ? 0 : lastCryptoError();
}

uint32_t Md5::hash(const void* data, uint32_t size) {
  return EVP_DigestUpdate(impl_->ctx, data, size) == 1 ? 0 : lastCryptoError();
}

uint32_t Md5::finish(Digest& digest) {
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(impl_->ctx, digest.data(), &n) != 1 || n != digest.size()) return lastCryptoError();
  return 0;
}

}  // namespace qv::platform
