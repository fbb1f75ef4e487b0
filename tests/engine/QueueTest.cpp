// Task container and worker pool: hand-out order, requeueing, and the workers' life cycle.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CDownloadThread.h"
#include "engine/CTaskManager.h"
#include "engine/CThreadManager.h"
#include "engine/SplitRule.h"
#include "EngineTestSupport.h"

namespace {

using enginetest::MiB;

std::unique_ptr<DownloadTask> task(int id, int32_t status = TASK_NEW) {
  auto t = std::make_unique<DownloadTask>();
  t->TaskId = id;
  t->TaskStatus = status;
  return t;
}

TEST(TaskManager, HandsOutTheLastAddedFirstAndPutsRequeuedTasksOnTop) {
  CTaskManager m;
  for (int id = 1; id <= 3; ++id) ASSERT_EQ(m.addTask(task(id)), 1);
  DownloadTask* a = m.takeNextTask();
  DownloadTask* b = m.takeNextTask();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->TaskId, 3);
  EXPECT_EQ(b->TaskId, 2);
  EXPECT_EQ(a->TaskStatus, TASK_RUNNING);

  // Task 3 was tried, task 2 still runs: only 3 goes back, and it is the next one out.
  a->TaskStatus = TASK_TRIED;
  m.requeueUnfinished();
  EXPECT_EQ(m.takeNextTask()->TaskId, 3);
  EXPECT_EQ(m.takeNextTask()->TaskId, 1);
  EXPECT_EQ(m.takeNextTask(), nullptr);
  EXPECT_TRUE(m.hasPending());  // dispatched tasks that are not done
}

// Five tasks of a 50-byte file, [0, 9] ... [40, 50], handed out from the file's start.
struct RunManager : CTaskManager {
  RunManager() {
    for (int id = 1; id <= 5; ++id) {
      auto t = task(id);
      t->StartPos = (id - 1) * 10;
      t->EndPos = id == 5 ? 50 : id * 10 - 1;
      t->DownloadedPos = t->StartPos;
      t->endsFile = id == 5;
      addTask(std::move(t));
    }
    std::reverse(waiting_.begin(), waiting_.end());
  }
  DownloadTask* at(int id) { return tasks_[static_cast<size_t>(id - 1)].get(); }
};

std::vector<int> ids(const std::vector<DownloadTask*>& run) {
  std::vector<int> out;
  for (const DownloadTask* t : run) out.push_back(t->TaskId);
  return out;
}

TEST(TaskManager, ARunTakesTheUntouchedWaitingTasksThatFollowTheFirst) {
  struct Case {
    const char* name;
    int partial;  // a task with bytes already (0: none)
    int running;  // a task handed out before (0: none)
    size_t maxTasks;
    std::vector<std::vector<int>> runs;  // the runs handed out one after another
  };
  const Case cases[] = {
      {"up to the limit", 0, 0, 3, {{1, 2, 3}, {4, 5}}},
      {"a task with bytes only starts a run", 3, 0, 5, {{1, 2}, {3, 4, 5}}},
      {"a run ends before a task that is out", 0, 3, 5, {{1, 2}, {4, 5}}},
      {"one task at a time", 0, 0, 1, {{1}, {2}, {3}, {4}, {5}}},
  };
  for (const auto& c : cases) {
    RunManager m;
    if (c.partial) m.at(c.partial)->DownloadedPos = m.at(c.partial)->StartPos + 4;
    if (c.running) {
      // Out of the stack by hand: take everything above it, then put those back.
      std::vector<DownloadTask*> above;
      DownloadTask* t = nullptr;
      while ((t = m.takeNextTask()) != m.at(c.running)) above.push_back(t);
      for (auto it = above.rbegin(); it != above.rend(); ++it) {
        (*it)->TaskStatus = TASK_NEW;
        m.addWaitingTask(*it);
      }
    }
    std::vector<std::vector<int>> runs;
    while (m.hasWaiting()) {
      const std::vector<DownloadTask*> run = m.takeNextRun(c.maxTasks);
      for (const DownloadTask* t : run) EXPECT_EQ(t->TaskStatus, TASK_RUNNING) << c.name;
      runs.push_back(ids(run));
    }
    EXPECT_EQ(runs, c.runs) << c.name;
    EXPECT_TRUE(m.takeNextRun(5).empty()) << c.name;
  }
}

// Requeued after a cut, a run's unfinished tasks come back with its first one on top, so the
// next request again covers all of them.
TEST(TaskManager, ARequeuedRunComesBackWithItsFirstTaskOnTop) {
  RunManager m;
  const std::vector<DownloadTask*> run = m.takeNextRun(5);
  ASSERT_EQ(ids(run), (std::vector<int>{1, 2, 3, 4, 5}));
  m.at(1)->TaskStatus = TASK_DONE;
  m.at(2)->DownloadedPos = 14;
  m.at(2)->TaskStatus = TASK_TRIED;
  for (int id = 3; id <= 5; ++id) m.at(id)->TaskStatus = TASK_NEW;
  m.requeueUnfinished();
  EXPECT_EQ(ids(m.takeNextRun(5)), (std::vector<int>{2, 3, 4, 5}));
}

TEST(TaskManager, DoneTasksAreDispatchedAndLeaveNothingPending) {
  CTaskManager m;
  EXPECT_EQ(m.addTask(nullptr), 0);
  EXPECT_EQ(m.addWaitingTask(nullptr), 0);
  EXPECT_EQ(m.addDispatchedTask(nullptr), 0);
  m.addTask(task(1, TASK_DONE));
  m.addTask(task(2, TASK_DONE));
  EXPECT_FALSE(m.hasWaiting());
  EXPECT_FALSE(m.hasPending());
  EXPECT_TRUE(m.allDone());

  m.addTask(task(3, TASK_RUNNING));  // a task stored as running waits again
  EXPECT_TRUE(m.hasWaiting());
  EXPECT_FALSE(m.allDone());
  EXPECT_EQ(m.doneCount(), 2);

  m.TasksCount = 3;
  m.clearTasks();
  EXPECT_EQ(m.TasksCount, 0);
  EXPECT_TRUE(m.tasks().empty());
  EXPECT_FALSE(m.hasPending());
}

TEST(TaskManager, RequeueMovesNewAndTriedTasksInOrderAndKeepsDoneAndRunning) {
  CTaskManager m;
  for (int id = 1; id <= 4; ++id) m.addTask(task(id));
  std::vector<DownloadTask*> out;
  while (DownloadTask* t = m.takeNextTask()) out.push_back(t);  // 4 3 2 1
  out[0]->TaskStatus = TASK_DONE;
  out[1]->TaskStatus = TASK_TRIED;
  out[2]->TaskStatus = TASK_RUNNING;
  out[3]->TaskStatus = TASK_NEW;
  m.requeueUnfinished();
  // Moved in dispatched order (3, then 1), so 1 is on top.
  EXPECT_EQ(m.takeNextTask()->TaskId, 1);
  EXPECT_EQ(m.takeNextTask()->TaskId, 3);
  EXPECT_FALSE(m.hasWaiting());
}

// A worker whose run() blocks until released, to hold it busy.
class HeldThread : public CThread {
 public:
  HeldThread(qv::platform::TimedLock* lock, qv::platform::WakeEvent* done) : CThread(lock, done) {}
  int run() override {
    std::unique_lock<std::mutex> l(m);
    ++runs;
    cv.notify_all();
    cv.wait(l, [this] { return released; });
    released = false;
    return 1;
  }
  void release() {
    std::lock_guard<std::mutex> l(m);
    released = true;
    cv.notify_all();
  }
  void waitRunning(int n) {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return runs >= n; });
  }
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  int runs = 0;
};

class HeldPool : public CThreadManager {
 public:
  ~HeldPool() override {
    for (auto* w : workers) w->release();
    shutdownWorkers();
  }
  int createThreads(int count) override {
    for (int i = 0; i < count; ++i) {
      auto w = std::make_unique<HeldThread>(&writeMutex, &workerDone_);
      workers.push_back(w.get());
      addWorker(std::move(w));
    }
    return count;
  }
  std::vector<HeldThread*> workers;
};

TEST(ThreadManager, UsesTheLastIdleWorkerAndReclaimsItWhenItsRunEnds) {
  HeldPool pool;
  ASSERT_EQ(pool.createThreads(2), 2);
  DownloadTask t;
  EXPECT_FALSE(pool.hasBusy());
  ASSERT_EQ(pool.assignToIdle(&t), 1);
  HeldThread* second = pool.workers[1];
  second->waitRunning(1);
  EXPECT_EQ(second->currentTask(), &t);
  EXPECT_EQ(pool.workers[0]->runs, 0);
  EXPECT_EQ(second->getState(), CThread::STATE_RUN);

  pool.reclaim();  // still running: stays busy
  EXPECT_TRUE(pool.hasBusy());
  second->release();
  while (second->getState() != CThread::STATE_IDLE) pool.waitForWorker(100);
  pool.reclaim();
  EXPECT_FALSE(pool.hasBusy());

  // The one that became idle last is used first.
  ASSERT_EQ(pool.assignToIdle(&t), 1);
  second->waitRunning(2);
  EXPECT_EQ(pool.workers[0]->runs, 0);
  second->release();
}

TEST(ThreadManager, StopIdleEndsIdleWorkersAndLeavesBusyOnes) {
  HeldPool pool;
  pool.createThreads(2);
  DownloadTask t;
  pool.assignToIdle(&t);  // workers[1] busy
  pool.workers[1]->waitRunning(1);
  pool.stopIdle();
  EXPECT_EQ(pool.workers[0]->getState(), CThread::STATE_QUIT);
  EXPECT_EQ(pool.workers[1]->getState(), CThread::STATE_RUN);
  pool.workers[0]->join();  // returns: its thread has ended
  pool.workers[1]->release();
  while (pool.workers[1]->getState() != CThread::STATE_IDLE) pool.waitForWorker(100);
  pool.assignToIdle(&t);
}

TEST(DownloadThreadManager, KeepsAnExistingOutputFileAndCreatesAMissingOne) {
  enginetest::TempDir dir;
  const std::string existing = dir.file("existing.bin");
  enginetest::writeFile(existing, "keep me");
  {
    CDownloadThreadManager pool(existing);
    EXPECT_EQ(pool.createThreads(10), 10);
  }
  EXPECT_EQ(enginetest::readFile(existing), "keep me");

  const std::string fresh = dir.file("fresh.bin");
  {
    CDownloadThreadManager pool(fresh);
    EXPECT_EQ(pool.createThreads(3), 3);
  }
  EXPECT_TRUE(enginetest::exists(fresh));
  EXPECT_EQ(enginetest::readFile(fresh), "");

  CDownloadThreadManager nowhere(dir.file("no/such/folder/x.bin"));
  EXPECT_EQ(nowhere.createThreads(10), 0);
}

// Three 1-MiB tasks of a 3-MiB file, handed out from the file's start.
struct MiBManager : CTaskManager {
  MiBManager() {
    for (int id = 1; id <= 3; ++id) {
      auto t = task(id);
      t->StartPos = (id - 1) * MiB;
      t->EndPos = id == 3 ? 3 * MiB : id * MiB - 1;
      t->DownloadedPos = t->StartPos;
      t->endsFile = id == 3;
      addTask(std::move(t));
    }
    std::reverse(waiting_.begin(), waiting_.end());
  }
  DownloadTask* at(int id) { return tasks_[static_cast<size_t>(id - 1)].get(); }
};

// A share ends inside a task only when the task's far end is worth a request of its own;
// that far end then starts the next share as a piece, and the task is done with both.
TEST(TaskManager, SharesOfBytesSplitTheLastTaskIntoAPieceForTheNextShare) {
  struct Range {
    int64_t from, to;  // a request's first and last byte
  };
  struct Case {
    const char* name;
    std::vector<int64_t> shares;
    std::vector<Range> requests;
    size_t pieces;
  };
  const Case cases[] = {
      {"whole tasks", {2 * MiB, 2 * MiB}, {{0, 2 * MiB - 1}, {2 * MiB, 3 * MiB}}, 0},
      {"a share ending inside a task", {MiB + MiB / 2, 2 * MiB},
       {{0, MiB + MiB / 2 - 1}, {MiB + MiB / 2, 3 * MiB}}, 1},
      {"a shortfall too small for a piece", {MiB + 4096, 2 * MiB}, {{0, MiB - 1}, {MiB, 3 * MiB}}, 0},
      {"a far end too small for a piece", {2 * MiB - 65536 + 4096, 2 * MiB},
       {{0, 2 * MiB - 1}, {2 * MiB, 3 * MiB}}, 0},
  };
  for (const auto& c : cases) {
    MiBManager m;
    std::vector<Range> requests;
    for (int64_t share : c.shares) {
      const std::vector<DownloadTask*> run = m.takeNextShare(share);
      if (run.empty()) break;
      const DownloadTask* last = run.back();
      requests.push_back({run.front()->DownloadedPos.load(), last->fetchLast.load() >= 0 ? last->fetchLast.load() : last->EndPos});
      for (const DownloadTask* t : run) EXPECT_EQ(t->TaskStatus, TASK_RUNNING) << c.name;
    }
    EXPECT_FALSE(m.hasWaiting()) << c.name;
    ASSERT_EQ(requests.size(), c.requests.size()) << c.name;
    for (size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].from, c.requests[i].from) << c.name << ", request " << i;
      EXPECT_EQ(requests[i].to, c.requests[i].to) << c.name << ", request " << i;
    }
    EXPECT_EQ(m.pieces().size(), c.pieces) << c.name;
    for (const auto& p : m.pieces()) {
      EXPECT_EQ(p->parent, m.at(2)) << c.name;
      EXPECT_EQ(m.at(2)->openParts.load(), 2) << c.name;  // its own part and the piece
    }
  }
}

TEST(SplitRule, CutsOnlyRangesThatStallOrCrawl) {
  using split_rule::Helper;
  using split_rule::Pace;
  struct Case {
    const char* name;
    int64_t left;
    Pace pace;
    Helper helper;
    int64_t at;  // -1: no cut
  };
  const Helper fast{40, 4000.0};  // 40 ms to a first byte, about 4 MB/s
  const Case cases[] = {
      {"a young request without bytes", MiB, {0, -1, 500}, fast, -1},
      {"a request without bytes for long: half", MiB, {0, -1, 2500}, fast, MiB / 2},
      {"a speed not measured yet", MiB, {10000, 50, 60}, fast, -1},
      {"as fast as the idle worker", 64 * MiB, {800000, 200, 240}, fast, -1},
      {"an idle worker of unknown speed", MiB, {20000, 200, 240}, Helper{}, -1},
      // 100 bytes a ms: 40 ms of lead, then half of the rest each.
      {"a crawling range", MiB, {20000, 200, 240}, fast, MiB - (MiB - 4000) / 2 / 4096 * 4096},
      {"crawling, but done within a second", 90000, {20000, 200, 240}, fast, -1},
      {"too little left for two pieces", 2 * 65536 - 1, {0, -1, 5000}, fast, -1},
      // A connection added to go faster takes half of a range going at full speed.
      {"a new connection: half", MiB, {20000, 200, 240}, Helper{-1, 0, true}, MiB / 2},
      {"a new connection, done within a second", 90000, {20000, 200, 240}, Helper{-1, 0, true}, -1},
  };
  for (const auto& c : cases) {
    const int64_t at = split_rule::cutAt(0, c.left, c.pace, c.helper);
    if (c.at < 0) {
      EXPECT_EQ(at, -1) << c.name;
      continue;
    }
    EXPECT_GE(at, c.at - split_rule::kAlign) << c.name;
    EXPECT_LE(at, c.at + split_rule::kAlign) << c.name;
    EXPECT_EQ(at % split_rule::kAlign, 0) << c.name;
    EXPECT_GE(c.left - at, split_rule::kMinPiece) << c.name;
  }
}

}  // namespace
