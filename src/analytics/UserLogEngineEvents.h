// The download engine's event sink, fed into the analytics client: engine events are queued
// or sent at once exactly like every other event of the run.
#pragma once

#include "analytics/CUserLog.h"
#include "engine/EngineEvents.h"

class UserLogEngineEvents final : public IEngineEvents {
 public:
  explicit UserLogEngineEvents(CUserLog& client) : client_(client) {}
  int send(const std::string& category, const std::string& action, const std::string& label,
           bool immediate) override {
    return client_.send(category, action, label, immediate);
  }

 private:
  CUserLog& client_;
};
