// Feeds a file to an MD5 hash in fixed-size chunks: one thread reads the next chunk while
// the calling thread hashes the last, so the check costs about the longer of the two, in
// constant memory.
#pragma once

#include <cstdint>

#include "platform/File.h"
#include "platform/Md5.h"

struct ChunkedHashResult {
  enum Step { OK, READ, HASH } step = OK;
  uint32_t code = 0;  // the system's error code of the failing step
};

ChunkedHashResult hashFileChunks(qv::platform::InputFile& in, qv::platform::Md5& md);
