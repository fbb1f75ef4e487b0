// The install run's own rules as plain functions (the steps of install/InstallWorker.h):
// what a run does with an earlier download, the download's duration as reported, the
// simulated progress while the product installer runs. The source selection's, the checks'
// and the verification's rules are in files of their own beside their features.
#pragma once

#include <cstdint>
#include <string>

namespace installrules {

// What a run does with the files an earlier run left in the work folder before it downloads.
struct EarlierDownload {
  bool recordFound = false;     // a download record (installer + ".db") was read
  bool recordMatches = false;   // ... naming this version and one of the digests
  bool fromEmbeddedFile = false;  // the product record came from the embedded file
  bool installerExists = false;
  bool taskFileExists = false;
};
enum class EarlierDownloadAction {
  Keep,     // hand the files to the engine: it resumes, finds them complete, or starts over
  Discard,  // delete the installer and its task file first
};
// A complete download whose record matches is kept, and so is an interrupted one (no record
// yet) that has its task file: the engine re-probes the length and matches the task file
// before it resumes, and the digest check after the download stays the judge. A record that
// does not match, a task file without its installer (or the reverse) and a run from the
// embedded record (which always downloads afresh) discard.
EarlierDownloadAction DecideEarlierDownload(const EarlierDownload& found);

// Download duration in whole seconds as reported: "0s", "[1~10s]", "[11~20s]", ...
std::string DurationBucket(uint32_t elapsedMs);

// The next value of the simulated install progress (0 .. 10, added to 90).
float NextSimulatedProgress(float f);

}  // namespace installrules
