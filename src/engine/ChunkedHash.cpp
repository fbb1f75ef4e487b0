/*
 * Hashes a file in 1 MiB chunks using two buffers. A reader thread fills buffer 0, then buffer 1,
 * alternating, each after its free event. Meanwhile the caller hashes each buffer after its filled
 * event and hands it back. If the thread cannot start, the caller reads each chunk itself.
 */
#include "engine/ChunkedHash.h"

#include <atomic>
#include <vector>

#include "platform/Thread.h"

namespace {

constexpr uint32_t kChunk = 1u << 20;

struct Buffer {
  std::vector<unsigned char> data = std::vector<unsigned char>(kChunk);
  uint32_t size = 0;
  uint32_t error = 0;
  qv::platform::WakeEvent filled;  // the reader put a chunk (or the end, or an error) in
  qv::platform::WakeEvent free;    // the hasher is done with it
};

}  // namespace

ChunkedHashResult hashFileChunks(qv::platform::InputFile& in,
                                 const std::function<uint32_t(const void* data, uint32_t size)>& hash) {
  Buffer buffers[2];
  std::atomic<bool> cancelled{false};
  qv::platform::Thread reader;
  const bool threaded = reader.start([&] {
    for (int i = 0;; i ^= 1) {
      buffers[i].free.wait();
      if (cancelled) return;
      buffers[i].error = in.read(buffers[i].data.data(), kChunk, &buffers[i].size);
      // A read error or an empty read ends the reader after it hands that buffer over.
      const bool last = buffers[i].error != 0 || buffers[i].size == 0;
      buffers[i].filled.signal();
      if (last) return;
    }
  });

  ChunkedHashResult result;
  if (threaded) {
    buffers[0].free.signal();
    buffers[1].free.signal();
  }
  for (int i = 0;; i ^= 1) {
    Buffer& b = buffers[i];
    if (threaded) {
      b.filled.wait();
    } else {
      b.error = in.read(b.data.data(), kChunk, &b.size);
    }
    if (b.error != 0) {
      result = {ChunkedHashResult::READ, b.error};
      break;
    }
    if (b.size == 0) break;
    if (const uint32_t rc = hash(b.data.data(), b.size)) {
      result = {ChunkedHashResult::HASH, rc};
      break;
    }
    if (threaded) b.free.signal();
  }
  // Cancelling and freeing both buffers wakes a reader waiting on either, so join cannot hang
  // after an early stop.
  if (threaded) {
    cancelled = true;
    buffers[0].free.signal();
    buffers[1].free.signal();
    reader.join();
  }
  return result;
}
