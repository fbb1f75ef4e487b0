// The source selection's rules as plain functions, apart from the transfers and system calls
// that feed them (install/SourceSelection.h): which measured address wins and how the
// measurements are reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace installrules {

// Measurement of the candidate addresses.
struct Measurement {
  bool measured = false;  // false: passed over (forbidden content-delivery address, failed set-up)
  int64_t ping = -2;
  int64_t bytes = 0;
};
// Index of the address that delivered most (the earlier on a tie), -1 when none was measured.
int BestMeasurement(const std::vector<Measurement>& results);
// "%lld, %lld, %lld, %lld" of the record (ping and bytes per address), padded with -1.
std::string PingAndSizeLabel(const std::vector<int64_t>& record);

}  // namespace installrules
