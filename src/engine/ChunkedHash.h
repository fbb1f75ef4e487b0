// Feeds a file to a hash in fixed-size chunks: one thread reads the next chunk while
// the calling thread hashes the last, so the check costs about the longer of the two, in
// constant memory.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/File.h"
#include "platform/Md5.h"

struct ChunkedHashResult {
  enum Step { OK, READ, HASH } step = OK;
  uint32_t code = 0;  // the system's error code of the failing step
};

// hash takes each chunk in order and returns 0 or the system's error code.
ChunkedHashResult hashFileChunks(qv::platform::InputFile& in,
                                 const std::function<uint32_t(const void* data, uint32_t size)>& hash);

template <typename Hash>
ChunkedHashResult hashFileChunks(qv::platform::InputFile& in, Hash& md) {
  return hashFileChunks(in, [&md](const void* data, uint32_t size) { return md.hash(data, size); });
}
