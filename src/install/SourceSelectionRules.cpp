#include "install/SourceSelectionRules.h"

#include <cstdio>

namespace installrules {

int BestMeasurement(const std::vector<Measurement>& results) {
  int best = -1;
  int64_t bestBytes = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].measured && results[i].bytes > bestBytes) {
      bestBytes = results[i].bytes;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::string PingAndSizeLabel(const std::vector<int64_t>& record) {
  int64_t v[4] = {-1, -1, -1, -1};
  for (size_t i = 0; i < record.size() && i < 4; ++i) v[i] = record[i];
  char text[128];
  std::snprintf(text, sizeof text, "%lld, %lld, %lld, %lld", static_cast<long long>(v[0]),
                static_cast<long long>(v[1]), static_cast<long long>(v[2]), static_cast<long long>(v[3]));
  return text;
}

}  // namespace installrules
