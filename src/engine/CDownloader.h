// One download of one remote file into one output file: a driver thread hands the tasks to
// a pool of workers, follows the progress and keeps the task-information file up to date.
//
// The caller constructs it, calls downloadInit() and start(), watches progress and state,
// may stop(), then waitDriver() (always, before destroying it).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/CDownloadTaskManager.h"
#include "engine/CDownloadThread.h"
#include "engine/ConnectionRule.h"
#include "engine/DownloadSource.h"
#include "engine/TransferOptions.h"
#include "platform/Thread.h"

class CDownloader {
 public:
  enum State : int32_t { STATE_STOPPING = 0, STATE_RUNNING = 1, STATE_WAITING = 2 };

  // Each field is read and written atomically; the driver writes, the caller reads.
  struct Progress {
    std::atomic<uint32_t> sampleTick{0};
    std::atomic<int64_t> downloadedBytes{0};
    std::atomic<double> percent{0.0};
    std::atomic<int64_t> elapsedMs{0};
    std::atomic<int32_t> requestTimes{0};
    // Body bytes received so far in this run, also those not yet in the file: the measure
    // of a transfer that is alive.
    std::atomic<int64_t> receivedBytes{0};
    // Bytes of the file that have arrived: those in the file and those received and still in
    // the workers' write batches. Moves as bytes arrive, never past the length; what a
    // progress display shows.
    std::atomic<int64_t> arrivedBytes{0};
    // Requests that failed outright (see TransferSignals::failedRequests).
    std::atomic<int32_t> failedRequests{0};
  };

  CDownloader(std::string remotePath, std::string localPath, std::string taskInfoPath, int workerCount,
              TransferOptions options = {});
  ~CDownloader();  // stops and waits for the driver if the caller has not
  CDownloader(const CDownloader&) = delete;
  CDownloader& operator=(const CDownloader&) = delete;

  // Another address of the same file, asked beside the first (before downloadInit). A mirror
  // whose length or validators differ from the first address's is left out at set-up.
  void addMirror(std::string address) { mirrorAddresses_.push_back(std::move(address)); }
  // The sources in use: the first address, then the mirrors that matched.
  size_t sourceCount() const { return sourceCount_.load(); }

  errorcode downloadInit();
  void start();
  void stop();
  // Ends running requests (and set-up's probe) at once without touching the driver's state:
  // safe from any thread, also during downloadInit(). The caller then stops as usual.
  void abortTransfers();
  // Waits until the driver thread has ended.
  void waitDriver();
  void updateProgress();
  int64_t averageSpeed() const;

  int32_t getState() const { return state.load(); }
  bool isWorked() const { return worked.load(); }
  const Progress& getProgress() const { return progress; }
  int64_t contentLength() const { return contentLength_.load(); }
  int taskCount() const { return taskCount_.load(); }
  // The stored tasks plus the pieces split off them for other workers.
  int rangeCount() const { return taskCount_.load() + pieceCount_.load(); }
  // Why set-up failed, or (once the driver has ended) why bytes are missing.
  DownloadFailure failure() const;
  // The system's error code behind a write failure (DiskFull, FileTooLarge, WriteError); 0
  // when there is none (also when set-up found too little room before writing anything).
  uint32_t systemError() const { return pool_.signals().writeError.load(); }
  // How many connections the requests may use, less a probe not judged yet; and the most that
  // fetched at once.
  int connectionTarget() const { return connectionTarget_.load(); }
  int connectionPeak() const { return connectionPeak_.load(); }
  // Set-up's room check: bytes still to write and bytes free on the output's disk (-1: not
  // checked).
  int64_t bytesNeeded() const { return bytesNeeded_; }
  int64_t bytesFree() const { return bytesFree_; }
  // The verdict once the driver has ended, from what is on disk: every range written to its
  // end and the output file exactly the probed length. The progress counts play no part.
  bool complete() const;

 private:
  void driverThread();
  void runningPass();
  void stopSequence();
  // Hands the far end of the busy worker's range with the most bytes left to an idle worker;
  // false when no range is worth sharing.
  bool shareLargestRange();
  // Probes the mirrors and keeps those that serve the same file.
  void checkMirrors();
  // The source the next request of a worker goes to: of those not given up, the one with the
  // fewest connections fetching (the first on a tie); keep, when given and not given up, wins.
  DownloadSource* pickSource(DownloadSource* keep) const;
  // Gives up sources whose requests keep failing or that crawl beside the others, while
  // another is left.
  void watchSources();
  // One step of the connection count's control: opens, uses or drops a probe's connections.
  void adaptConnections();
  // Connections the requests may use now (all the workers when the count does not adapt).
  size_t connectionSlots() const;
  // The file changed on the server while it was fetched: ends every request and makes new
  // tasks from a new probe, over an emptied output file. Once per download; false when it
  // cannot go on (a second change, a failed probe or a stop meanwhile).
  bool startAgain();
  void save();
  // A save that would claim nothing new is left out: each one flushes the output and syncs
  // the task file and its folder.
  void saveIfChanged();
  // Whether the output's disk has room for the bytes still missing; false (DiskFull) when not.
  bool roomForTheRest();

  const std::string givenAddress_;  // only for warming connections; see downloadInit
  std::string localPath_;
  std::string taskInfoPath_;
  int workerCount_;

  std::atomic<int32_t> state{STATE_WAITING};
  std::atomic<bool> worked{false};
  Progress progress;
  // Copies of the task manager's numbers for the caller's thread.
  std::atomic<int64_t> contentLength_{0};
  std::atomic<int> taskCount_{0};
  std::atomic<int> pieceCount_{0};
  // Saves happen only after a successful set-up, so a failed one never overwrites a
  // resumable task-information file with nothing.
  std::atomic<bool> initialized_{false};
  DownloadFailure setupFailure_ = DownloadFailure::None;
  bool startedAgain_ = false;  // driver thread only
  std::atomic<bool> changedAgain_{false};
  int64_t bytesNeeded_ = -1;
  int64_t bytesFree_ = -1;
  TransferOptions options_;

  std::vector<std::string> mirrorAddresses_;
  std::vector<std::unique_ptr<DownloadSource>> sources_;  // set at set-up; [0] the first address
  std::atomic<size_t> sourceCount_{0};
  uint32_t sourceWatchTick_ = 0;
  std::vector<int64_t> sourceBytesAtWatch_;
  std::vector<int> sourceSlowWatches_;
  std::vector<double> sourceRates_;  // bytes a connection brought in the last watch; -1: none yet
  // Grows the number of connections while that pays (see ConnectionRule.h); driver only.
  ConnectionController connections_;
  bool adaptive_ = false;
  std::vector<CThread*> probe_;      // the connections of the probe under way
  std::vector<int> probeAnswers_;    // their answers started when they were given work
  std::atomic<int> connectionTarget_{0};
  std::atomic<int> connectionPeak_{0};

  CDownloadTaskManager tasks_;
  CDownloadThreadManager pool_;
  qv::platform::WakeEvent control_;  // start() and stop() wake the waiting driver
  // The single stream (a server that ignores ranges): what the file held when the last one
  // began (-1: none yet), and how many in a row brought no new byte.
  int64_t streamFrom_ = -1;
  int fruitlessStreams_ = 0;
  uint32_t lastSaveTick_ = 0;
  int64_t lastSavedBytes_ = -1;
  int lastSavedDone_ = 0;
  int64_t lastSavedWritten_ = -1;  // the bytes in the ranges when the file was last written
  qv::platform::Thread driver_;
};
