#include "install/RunOutcome.h"

// Gives each RunOutcome a short, fixed English phrase. The strings are literals, so they stay
// valid and the caller never frees them.
const char* RunOutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Installed: return "installed";
    case RunOutcome::Stopped: return "stopped";
    case RunOutcome::NoWorkFolder: return "no work folder";
    case RunOutcome::NoAddress: return "no usable download address";
    case RunOutcome::DownloadFailed: return "download failed";
    case RunOutcome::NoConnection: return "no internet connection";
    case RunOutcome::Stalled: return "download stalled";
    case RunOutcome::TooManyRequests: return "too many requests at the download address";
    case RunOutcome::NoSpace: return "not enough space for the download";
    case RunOutcome::WriteFailed: return "the download cannot be written";
    case RunOutcome::VerificationFailed: return "installer failed its check";
    case RunOutcome::FolderRefused: return "install folder refused";
    case RunOutcome::InstallerFailed: return "product installer failed";
    case RunOutcome::InstallerTimedOut: return "product installer did not end in time";
  }
  // An integer cast to RunOutcome that matches no enumerator falls through the switch and gets
  // "?".
  return "?";
}
