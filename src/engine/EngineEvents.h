// Where the download engine reports its analytics events. The analytics client implements
// IEngineEvents; until one is plugged in, LogEngineEvents writes every event to the log.
#pragma once

#include <string>

class IEngineEvents {
 public:
  virtual ~IEngineEvents() = default;
  // Queues the event when immediate is false (the result is then 0); sends it before
  // returning when immediate is true and returns the sender's result.
  virtual int send(const std::string& category, const std::string& action,
                   const std::string& label, bool immediate) = 0;
};

// Default sink: one log line " Event: category, action, label" per event.
class LogEngineEvents final : public IEngineEvents {
 public:
  int send(const std::string& category, const std::string& action, const std::string& label,
           bool immediate) override;
};
