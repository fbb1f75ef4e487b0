/*
 * Default event sink: logs each event as one INFO line and returns 0 whatever immediate says.
 */
#include "engine/EngineEvents.h"

#include <easylogging++.h>

int LogEngineEvents::send(const std::string& category, const std::string& action,
                          const std::string& label, bool /*immediate*/) {
  LOG(INFO) << " Event: " << category << ", " << action << ", " << label;
  return 0;
}
