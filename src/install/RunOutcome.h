// How one install run ended. The front ends tell these apart (the unattended run's exit code), not the
// message a failure showed: two outcomes may share a message, and some show none.
enum class RunOutcome {
  Installed,
  Stopped,             // RequestStop while the run worked
  NoWorkFolder,
  NoAddress,           // the source selection found no usable address
  DownloadFailed,      // the download could not be set up or ended incomplete
  NoConnection,        // the machine is offline
  Stalled,             // no byte arrived for too long
  TooManyRequests,     // the content-delivery address refused, also after the second address
  NoSpace,             // the work folder's disk is full or too small for the download, or its
                       // file system holds no file that large
  WriteFailed,         // the download cannot be written for another reason (the system's code)
  VerificationFailed,  // digest or signature
  FolderRefused,       // the install folder cannot go on the installer's command line
  InstallerFailed,     // it could not be started, or it ended with a non-zero exit code
  InstallerTimedOut,
};

const char* RunOutcomeName(RunOutcome outcome);
