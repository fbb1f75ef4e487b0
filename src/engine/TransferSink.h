// Where a segment request delivers what it receives. The transfer knows nothing of workers,
// tasks or files: it hands the answer's header lines and body bytes to a sink and tells it
// when the request is over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/HttpHeaders.h"
#include "engine/TransferOptions.h"

class TransferSink {
 public:
  virtual ~TransferSink() = default;

  // A request for the bytes from offset first on begins.
  virtual void beginResponse(int64_t first) = 0;
  // One header line of the answer, as received.
  virtual void headerLine(const char* data, size_t size) = 0;
  // Body bytes arrived; they follow the ones before, from the requested offset on. Returns
  // how many were taken: fewer ends the transfer.
  virtual size_t bodyArrived(const char* data, size_t size) = 0;
  // The request is over; false when bytes still held could not be written.
  virtual bool done() = 0;
  // What the answer's header said.
  virtual const http_headers::Response& answer() const = 0;
  // The download's shared signals (stop, pauses), or null.
  virtual TransferSignals* signals() const = 0;
  // The version its ranged requests ask for (If-Range).
  virtual http_headers::Validator validator() const {
    return signals() ? signals()->validator() : http_headers::Validator();
  }
  // Names the request in the log.
  virtual int32_t taskId() const = 0;
};
