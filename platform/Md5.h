// File digests through the system's cryptographic service (CryptoAPI on Windows, libcrypto
// natively): MD5, and SHA-256 for records that name one. Every step returns 0 or the system's
// error code for that step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv::platform {

class Md5 {
 public:
  using Digest = std::array<uint8_t, 16>;

  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  uint32_t acquire();  // the provider
  uint32_t create();   // the hash object
  uint32_t hash(const void* data, uint32_t size);
  uint32_t finish(Digest& digest);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  uint32_t acquire();
  uint32_t create();
  uint32_t hash(const void* data, uint32_t size);
  uint32_t finish(Digest& digest);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
