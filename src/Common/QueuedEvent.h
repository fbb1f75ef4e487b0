// Analytics events of the windows: queued, sent in order by the client's own thread.
#pragma once

#include <string>

#include "analytics/CUserLog.h"

inline void QueueEvent(const char* category, const char* action, const std::string& label = "") {
  CUserLog::instance().send(category, action, label, false);
}
