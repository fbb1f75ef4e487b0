// Cutting a file into tasks, probing its length through redirects, and the task-information
// file: written, read back, checked against the server, repaired or discarded.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "engine/CDownloadTaskManager.h"
#include "engine/RemoteProber.h"
#include "engine/TaskFileStore.h"
#include "EngineTestSupport.h"

namespace {

using enginetest::LogCapture;
using enginetest::MisbehavingServer;
using enginetest::TempDir;

using enginetest::MiB;

// One task's byte range as the manager stores it. In the splitting cases every task but the last
// ends on its own last byte (MiB - 1), while the last task's end is the content length itself.
// operator== lets whole vectors of ranges be compared in one EXPECT_EQ.
struct Range {
  int64_t start, end;
  bool operator==(const Range& o) const { return start == o.start && end == o.end; }
};

// Copies StartPos and EndPos of each task, in the manager's task order, so a split can be compared
// with a literal list.
std::vector<Range> ranges(const CDownloadTaskManager& m) {
  std::vector<Range> out;
  for (const auto& t : m.tasks()) out.push_back({t->StartPos, t->EndPos});
  return out;
}

// Writes size random bytes under the shared server's root and returns the plain address. A fixed
// seed gives the same bytes on each call, so a loop that serves the same name again leaves the
// content as it was.
std::string serve(const std::string& name, size_t size, uint32_t seed = 5) {
  auto& server = MisbehavingServer::instance();
  enginetest::writeFile(server.root() + "/" + name, enginetest::randomBytes(size, seed));
  return server.url("/" + name);
}

// Each case probes a served file, splits it, and checks the count, the ranges, the per-task
// counters and the ids and paths of the tasks.
TEST(TaskSplitting, OneMebibyteRangesAndTheLastOneReachesTheLength) {
  struct Case {
    int64_t size;
    std::vector<Range> expected;
  };
  // Trace 2621440 (2.5 MiB): two whole mebibytes give two tasks, [0, MiB - 1] and [MiB, 2621440];
  // the spare half mebibyte joins the last task instead of getting its own. 3 MiB + 1 likewise
  // gives three tasks, with the extra byte on the last, and any length up to MiB gives one task
  // ending at the length.
  const Case cases[] = {
      {1000, {{0, 1000}}},
      {MiB, {{0, MiB}}},
      {2621440, {{0, MiB - 1}, {MiB, 2621440}}},
      {3 * MiB + 1, {{0, MiB - 1}, {MiB, 2 * MiB - 1}, {2 * MiB, 3 * MiB + 1}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string url = serve("split-" + std::to_string(c.size), static_cast<size_t>(c.size));
    CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
    ASSERT_EQ(m.generateDownloadTask(), ERR_OK) << c.size;
    EXPECT_EQ(m.ContentLength, c.size);
    EXPECT_EQ(m.TasksCount, static_cast<int>(c.expected.size()));
    EXPECT_EQ(ranges(m), c.expected) << c.size;
    // A fresh download counts one byte per task.
    EXPECT_EQ(m.sumDownloaded(), static_cast<int64_t>(c.expected.size()));
    // Ids count from 1, so the last task's id equals the number of tasks.
    EXPECT_EQ(m.tasks().back()->TaskId, static_cast<int>(c.expected.size()));
    // Each task carries the probed address and the output path it writes to.
    EXPECT_EQ(m.tasks().front()->RemotePath, url);
    EXPECT_EQ(m.tasks().front()->LocalPath, dir.file("out"));
  }
}

TEST(ContentLengthProbe, FollowsRedirectsUpToTen) {
  auto& server = MisbehavingServer::instance();
  serve("target.bin", 4321);
  struct Case {
    const char* path;
    int64_t length;
    const char* finalPath;  // empty: no length
  };
  // In these paths the number after /hop/ falls to 0 hop by hop, as finalPath shows. A chain of
  // ten is followed to its end, eleven gives no length, and /loop gives none either.
  const Case cases[] = {
      {"/hop/3/target.bin", 4321, "/hop/0/target.bin"},  // relative Locations
      {"/abs/target.bin?x=1", 4321, "/target.bin?x=1"},  // absolute Location
      {"/hop/10/target.bin", 4321, "/hop/0/target.bin"},
      {"/hop/11/target.bin", 0, ""},
      {"/loop", 0, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    CDownloadTaskManager m(server.url(c.path), dir.file("out"), dir.file("out.xml"));
    LogCapture log;
    // On success getContentLength returns the length and leaves remotePath at the address the
    // redirects ended on; on failure it returns 0.
    EXPECT_EQ(m.getContentLength(), c.length) << c.path;
    if (c.length > 0) {
      EXPECT_EQ(m.remotePath(), server.url(c.finalPath)) << c.path;
    } else {
      // A second manager starts again from the original address, so generateDownloadTask runs its
      // own probe; its error code and the logged line are checked for that run.
      CDownloadTaskManager fresh(server.url(c.path), dir.file("out"), dir.file("out.xml"));
      EXPECT_EQ(fresh.generateDownloadTask(), ERR_GET_CONTENT_LENGTH) << c.path;
      EXPECT_TRUE(log.contains("Get ContentLength Fail")) << c.path;
    }
  }
}

// Answers of every shape: the length is the file's, or set-up fails with a reason, never a
// wrong length.
TEST(ContentLengthProbe, ReadsEveryAnswerRightOrFails) {
  // Every case gets either ERR_OK with the file's real length or ERR_GET_CONTENT_LENGTH with a
  // DownloadFailure and a logged reason.
  auto& server = MisbehavingServer::instance();
  // Among the cases, a 1990-byte header pad is read and a 70000-byte one passes the 65536-byte
  // limit in the logged message. A length one past the logged bound is refused, and a length of 0
  // counts as EmptyFile, not NoLength.
  serve("probe.bin", 3000000);
  const std::string plain = server.url("/probe.bin");
  struct Case {
    std::string address;
    int64_t length;  // 0: set-up fails
    DownloadFailure failure;
    const char* logged;
    std::string finalAddress;  // empty: the address itself
  };
  const Case cases[] = {
      {plain + "?lower_names=1", 3000000, DownloadFailure::None, " Get Contentlength = 3000000", ""},
      {plain + "?content_location=1", 3000000, DownloadFailure::None, " Get Contentlength = 3000000", ""},
      {plain + "?pad_header=1990", 3000000, DownloadFailure::None, " Get Contentlength = 3000000", ""},
      {plain + "?pad_header=70000", 0, DownloadFailure::NoLength, "Probe answer header beyond 65536 bytes", ""},
      {plain + "?head=405", 3000000, DownloadFailure::None, " HEAD refused with status 405", ""},
      {plain + "?head=501&lower_names=1", 3000000, DownloadFailure::None, " HEAD refused with status 501", ""},
      {plain + "?length=17179869185", 0, DownloadFailure::NoLength, "beyond the bound 17179869184", ""},
      // An empty file is said to be one, not taken for a missing length.
      {plain + "?length=0", 0, DownloadFailure::EmptyFile, "The file on the server is empty", ""},
      {plain + "?error_page=404", 0, DownloadFailure::ErrorStatus, "Probe answered status 404", ""},
      {server.url("/to?u=ftp://127.0.0.1:1/probe.bin"), 0, DownloadFailure::NoLength, "Bad redirect ftp://", ""},
      {server.url("/to?u=file:///etc/passwd"), 0, DownloadFailure::NoLength, "Bad redirect file://", ""},
      {"ftp://127.0.0.1:1/probe.bin", 0, DownloadFailure::NoLength, " ProtoControl Unsupport!", ""},
      {server.tlsUrl("/hop/2/probe.bin"), 3000000, DownloadFailure::None, " Get Contentlength = 3000000",
       server.tlsUrl("/hop/0/probe.bin")},
      {server.tlsUrl("/to?u=" + plain), 0, DownloadFailure::NoLength, "Redirect from https to http refused", ""},
      {server.url("/to?u=" + server.tlsUrl("/probe.bin")), 3000000, DownloadFailure::None,
       " Get Contentlength = 3000000", server.tlsUrl("/probe.bin")},
  };
  // Loads the test server's CA file so that the https cases can finish their handshake.
  TransferOptions options;
  options.caFile = server.caFile();
  // The exact User-Agent every request must carry; it is compared whole, as given.
  const std::string engineAgent =
      "Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/62.0.3202.75 "
      "Safari/537.36";
  for (const auto& c : cases) {
    TempDir dir;
    // Cleared for each case so that the agents checked below come from this case's requests.
    server.reset();
    LogCapture log;
    CDownloadTaskManager m(c.address, dir.file("out"), dir.file("out.xml"), options);
    const errorcode r = m.generateDownloadTask();
    // The error code follows the expected length: a positive length means ERR_OK, and 0 means
    // set-up failed.
    EXPECT_EQ(r, c.length > 0 ? ERR_OK : ERR_GET_CONTENT_LENGTH) << c.address;
    EXPECT_EQ(m.ContentLength, c.length) << c.address;
    EXPECT_EQ(m.setupFailure(), c.failure) << c.address;
    EXPECT_TRUE(log.contains(c.logged)) << c.address;
    if (c.length > 0) {
      // With no redirect the final address is the one given; otherwise it is the address the
      // redirects ended on.
      EXPECT_EQ(m.remotePath(), c.finalAddress.empty() ? c.address : c.finalAddress) << c.address;
    }
    // The probe introduces itself as the range requests do.
    for (const auto& agent : server.agents())
      if (!agent.empty()) {
        EXPECT_EQ(agent, engineAgent) << c.address;
      }
  }
}

// Builds three tasks, changes the state of two of them, saves, checks the XML layout directly,
// then loads it into new managers.
TEST(TaskFile, IsWrittenInTheStoredFormatAndReadBack) {
  TempDir dir;
  const std::string url = serve("roundtrip.bin", static_cast<size_t>(3 * MiB + 10));
  CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
  ASSERT_EQ(m.generateDownloadTask(), ERR_OK);
  // Saved as DownloadTime and restored on load, as checked further down.
  m.addDownloadTime(1234);
  DownloadTask& second = *m.tasks()[1];
  // Second task part-way through, tried four times; third task at its end and marked done.
  second.DownloadedPos = MiB + 500;
  second.TaskStatus = TASK_TRIED;
  second.RequestTimes = 4;
  m.tasks()[2]->DownloadedPos = m.tasks()[2]->EndPos;
  m.tasks()[2]->TaskStatus = TASK_DONE;
  // The save writes out.xml.tmp and leaves only out.xml, so no temporary file may remain.
  ASSERT_TRUE(m.saveTaskInfo());
  EXPECT_FALSE(enginetest::exists(dir.file("out.xml.tmp")));

  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.LoadFile(dir.file("out.xml").c_str()), tinyxml2::XML_SUCCESS);
  const auto* root = doc.RootElement();
  ASSERT_STREQ(root->Name(), "TaskInfo");
  EXPECT_STREQ(root->FirstChildElement("TasksCount")->GetText(), "3");
  EXPECT_STREQ(root->FirstChildElement("ContentLength")->GetText(), std::to_string(3 * MiB + 10).c_str());
  EXPECT_STREQ(root->FirstChildElement("DownloadTime")->GetText(), "1234");
  // The second Task element, whose children must appear in the order listed below.
  const auto* task = root->FirstChildElement("Task")->NextSiblingElement("Task");
  const char* order[] = {"StartPos", "EndPos", "DownloadedPos", "RemotePath", "LocalPath", "TaskStatus", "TaskId",
                         "RequestTimes"};
  const auto* field = task->FirstChildElement();
  for (const char* name : order) {
    ASSERT_NE(field, nullptr) << name;
    EXPECT_STREQ(field->Name(), name);
    field = field->NextSiblingElement();
  }
  EXPECT_STREQ(task->FirstChildElement("RequestTimes")->GetText(), "4");
  // rfind with position 0 is a starts-with check. The file must open with the root and a
  // four-space-indented TasksCount, with nothing before it.
  EXPECT_EQ(enginetest::readFile(dir.file("out.xml")).rfind("<TaskInfo>\n    <TasksCount>3</TasksCount>", 0), 0u);

  // A new manager on the same paths must take the stored tasks rather than split the file again.
  CDownloadTaskManager again(url, dir.file("out"), dir.file("out.xml"));
  LogCapture log;
  ASSERT_EQ(again.loadDownloadTask(), ERR_OK);
  EXPECT_TRUE(log.contains(" Load tasks from file success!"));
  EXPECT_FALSE(again.generatedAnew());
  ASSERT_EQ(again.tasks().size(), 3u);
  EXPECT_EQ(again.DownloadTime, 1234);
  EXPECT_EQ(again.tasks()[1]->DownloadedPos.load(), MiB + 500);
  EXPECT_EQ(again.tasks()[1]->RequestTimes.load(), 0);  // counts this run only
  EXPECT_EQ(again.tasks()[2]->TaskStatus.load(), TASK_DONE);
  // The summed progress matches the saving manager's, so the positions come back exactly.
  EXPECT_EQ(again.sumDownloaded(), m.sumDownloaded());

  // Resumed from another address (a retry elsewhere): every range comes from the new one.
  CDownloadTaskManager moved(MisbehavingServer::instance().url("/hop/1/roundtrip.bin"), dir.file("out"),
                             dir.file("out.xml"));
  // This load starts from /hop/1, and every task's RemotePath ends as the /hop/0 address the
  // redirect leads to, not the one stored in the file.
  ASSERT_EQ(moved.loadDownloadTask(), ERR_OK);
  EXPECT_FALSE(moved.generatedAnew());
  for (const auto& t : moved.tasks()) EXPECT_EQ(t->RemotePath, MisbehavingServer::instance().url("/hop/0/roundtrip.bin"));
}

// Edits one stored task-information file and says what loading it must give.
struct StoredCase {
  // Label printed with each failing expectation.
  const char* name;
  // Changes the parsed file in place before it is saved back for loading.
  void (*edit)(tinyxml2::XMLElement* root);
  // Whether the load discards the file, logs " taskinfo file error" and splits the download anew.
  bool startsOver;
  int64_t secondTaskPos;  // DownloadedPos of task 2 after loading (when resumed)
  // TaskStatus of task 2 after loading.
  int32_t secondTaskStatus;
};

// Walks index sibling Task elements from the first. Nothing is checked for null, so index must be
// less than the number of Task elements.
tinyxml2::XMLElement* taskElement(tinyxml2::XMLElement* root, int index) {
  auto* t = root->FirstChildElement("Task");
  while (index-- > 0) t = t->NextSiblingElement("Task");
  return t;
}

// Overwrites one numeric field of the task at position task, counted from 0.
void setField(tinyxml2::XMLElement* root, int task, const char* field, int64_t value) {
  taskElement(root, task)->FirstChildElement(field)->SetText(value);
}
// Text overload, for values that no int64_t can hold, such as the digits of the overflow case.
void setField(tinyxml2::XMLElement* root, int task, const char* field, const char* text) {
  taskElement(root, task)->FirstChildElement(field)->SetText(text);
}

// Three outcomes: the file is used as stored, one task is reset while the rest are kept, or the
// whole file is discarded.
TEST(TaskFile, StoredFilesAreResumedRepairedOrDiscarded) {
  // The cases keep a stored RUNNING status. A position outside the second range, or DONE short of
  // the last byte, resets only that task to MiB and NEW without starting over. A wrong length,
  // start, count, or an end at INT64_MAX or past any int64_t discards the file.
  const StoredCase cases[] = {
      {"unchanged", [](tinyxml2::XMLElement*) {}, false, MiB + 100, TASK_TRIED},
      {"length one byte off",
       [](tinyxml2::XMLElement* r) { r->FirstChildElement("ContentLength")->SetText(3 * MiB + 11); }, true, MiB, TASK_NEW},
      {"second task starts a byte late", [](tinyxml2::XMLElement* r) { setField(r, 1, "StartPos", MiB + 1); }, true, MiB,
       TASK_NEW},
      {"stored as running resumes", [](tinyxml2::XMLElement* r) { setField(r, 1, "TaskStatus", TASK_RUNNING); }, false,
       MiB + 100, TASK_RUNNING},
      {"position before its range", [](tinyxml2::XMLElement* r) { setField(r, 1, "DownloadedPos", 5); }, false, MiB,
       TASK_NEW},
      {"position past its range", [](tinyxml2::XMLElement* r) { setField(r, 1, "DownloadedPos", 3 * MiB); }, false, MiB,
       TASK_NEW},
      {"done without its last byte", [](tinyxml2::XMLElement* r) { setField(r, 1, "TaskStatus", TASK_DONE); }, false,
       MiB, TASK_NEW},
      {"count of tasks off", [](tinyxml2::XMLElement* r) { r->FirstChildElement("TasksCount")->SetText(4); }, true, MiB,
       TASK_NEW},
      {"last range ends at the largest number",
       [](tinyxml2::XMLElement* r) { setField(r, 2, "EndPos", INT64_MAX); }, true, MiB, TASK_NEW},
      {"last range ends past any number", [](tinyxml2::XMLElement* r) { setField(r, 2, "EndPos", "20971539299999999999999"); },
       true, MiB, TASK_NEW},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The default seed serves the same bytes in each case, so only the edit differs between cases.
    const std::string url = serve("stored.bin", static_cast<size_t>(3 * MiB + 10));
    {
      // Scoped so the writing manager is gone before the file is edited and loaded.
      CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
      ASSERT_EQ(m.generateDownloadTask(), ERR_OK);
      m.tasks()[1]->DownloadedPos = MiB + 100;
      m.tasks()[1]->TaskStatus = TASK_TRIED;
      ASSERT_TRUE(m.saveTaskInfo());
    }
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(dir.file("out.xml").c_str()), tinyxml2::XML_SUCCESS);
    c.edit(doc.RootElement());
    ASSERT_EQ(doc.SaveFile(dir.file("out.xml").c_str()), tinyxml2::XML_SUCCESS);

    CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
    LogCapture log;
    // ERR_OK even when the file is discarded, because the download is then split afresh.
    ASSERT_EQ(m.loadDownloadTask(), ERR_OK) << c.name;
    EXPECT_EQ(log.contains(" taskinfo file error"), c.startsOver) << c.name;
    EXPECT_EQ(m.generatedAnew(), c.startsOver) << c.name;
    ASSERT_EQ(m.tasks().size(), 3u) << c.name;
    EXPECT_EQ(m.tasks()[1]->DownloadedPos.load(), c.secondTaskPos) << c.name;
    EXPECT_EQ(m.tasks()[1]->TaskStatus.load(), c.secondTaskStatus) << c.name;
    // Task 2 never finishes in any case, so a task is always left waiting.
    EXPECT_TRUE(m.hasWaiting()) << c.name;
  }
}

// Parts of a range that another worker fetches are kept with their range, so that a resumed
// download fetches only the bytes the file lacks; parts that do not tile their range are
// dropped and the range is fetched from its own position on.
TEST(TaskFile, PartsOfARangeFetchedByOtherWorkersAreKept) {
  struct Case {
    const char* name;
    void (*edit)(tinyxml2::XMLElement* root);
    bool kept;
  };
  const Case cases[] = {
      {"as written", [](tinyxml2::XMLElement*) {}, true},
      {"a part that ends a byte early",
       [](tinyxml2::XMLElement* r) {
         // The piece now ends one byte before its range's last byte (2 * MiB - 1), so the pieces
         // no longer tile the range.
         auto* piece = taskElement(r, 1)->FirstChildElement("Piece");
         piece->FirstChildElement("EndPos")->SetText(2 * MiB - 2);
       },
       false},
      {"a part written past its end",
       [](tinyxml2::XMLElement* r) {
         // A written position beyond the piece's own end.
         auto* piece = taskElement(r, 1)->FirstChildElement("Piece");
         piece->FirstChildElement("DownloadedPos")->SetText(3 * MiB);
       },
       false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string url = serve("pieces.bin", static_cast<size_t>(3 * MiB + 10));
    int64_t written = 0;
    {
      CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
      ASSERT_EQ(m.generateDownloadTask(), ERR_OK);
      // The second range is [MiB, 2 * MiB - 1]; its owner has 100 bytes.
      DownloadTask* second = m.tasks()[1].get();
      second->DownloadedPos = MiB + 100;
      // Splits at the middle of the second range (MiB + 512 KiB). The piece takes [MiB + 524288, 2
      // * MiB - 1] with 1000 bytes written, and the owner keeps up to MiB + 524287.
      DownloadTask* piece = m.splitOff(second, MiB + 524288);
      piece->DownloadedPos = MiB + 524288 + 1000;
      // Taken before saving, so a kept piece can be shown to bring back exactly the same written
      // total.
      written = m.sumWritten();
      ASSERT_TRUE(m.saveTaskInfo());
    }
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(dir.file("out.xml").c_str()), tinyxml2::XML_SUCCESS);
    c.edit(doc.RootElement());
    ASSERT_EQ(doc.SaveFile(dir.file("out.xml").c_str()), tinyxml2::XML_SUCCESS);

    CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
    LogCapture log;
    ASSERT_EQ(m.loadDownloadTask(), ERR_OK) << c.name;
    EXPECT_FALSE(m.generatedAnew()) << c.name;
    const DownloadTask& second = *m.tasks()[1];
    // The owner's own position survives whether or not the piece does.
    EXPECT_EQ(second.DownloadedPos.load(), MiB + 100) << c.name;
    EXPECT_EQ(log.contains("pieces do not fit"), !c.kept) << c.name;
    if (c.kept) {
      EXPECT_EQ(second.ownLast(), MiB + 524287) << c.name;
      ASSERT_EQ(m.pieces().size(), 1u) << c.name;
      EXPECT_EQ(m.pieces()[0]->StartPos, MiB + 524288) << c.name;
      EXPECT_EQ(m.pieces()[0]->DownloadedPos.load(), MiB + 524288 + 1000) << c.name;
      EXPECT_EQ(m.pieces()[0]->ownLast(), 2 * MiB - 1) << c.name;
      EXPECT_EQ(m.sumWritten(), written) << c.name;
    } else {
      // With the piece dropped, the owner again reaches the end of the whole range and fetches it
      // from its own position on.
      EXPECT_EQ(second.ownLast(), 2 * MiB - 1) << c.name;
      EXPECT_TRUE(m.pieces().empty()) << c.name;
    }
    // The output file holds nothing: every claim goes, and the ranges are fetched again.
    EXPECT_EQ(m.limitClaimsTo(0), 1) << c.name;
    // Nothing stays counted as written once claims are limited to an empty file.
    EXPECT_EQ(m.sumWritten(), 0) << c.name;
    EXPECT_TRUE(m.pieces().empty()) << c.name;
  }
}

TEST(TaskFile, UnreadableFilesStartOver) {
  // An empty file, a non-XML file, and a root with a count but no tasks.
  const char* contents[] = {"", "not xml at all", "<TaskInfo><TasksCount>1</TasksCount></TaskInfo>"};
  for (const char* content : contents) {
    TempDir dir;
    const std::string url = serve("unreadable.bin", 5000);
    enginetest::writeFile(dir.file("out.xml"), content);
    CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
    LogCapture log;
    ASSERT_EQ(m.loadDownloadTask(), ERR_OK) << content;
    EXPECT_TRUE(log.contains(" taskinfo file error")) << content;
    // Each one falls back to a fresh split: a single range of the 5000-byte file.
    EXPECT_EQ(ranges(m), (std::vector<Range>{{0, 5000}})) << content;
  }
}

// A stored file that is not used says which field made it unusable, with the value the
// server's answer (or the file's own tiling) wanted and the value the file holds.
TEST(TaskFile, ARefusedFileNamesTheFieldTheExpectedAndTheFoundValue) {
  // 3145738 bytes; MiB is 1048576, the start of task 2 in the messages.
  constexpr int64_t length = 3 * MiB + 10;
  struct Case {
    const char* name;
    void (*edit)(tinyxml2::XMLElement* root);
    std::string error;  // empty: the file is used
  };
  const Case cases[] = {
      {"unchanged", [](tinyxml2::XMLElement*) {}, ""},
      {"length one byte short",
       [](tinyxml2::XMLElement* r) { r->FirstChildElement("ContentLength")->SetText(length - 1); },
       "ContentLength: expected 3145738, found 3145737"},
      {"count of tasks off", [](tinyxml2::XMLElement* r) { r->FirstChildElement("TasksCount")->SetText(4); },
       "TasksCount: expected 3, found 4"},
      {"second task starts a byte late", [](tinyxml2::XMLElement* r) { setField(r, 1, "StartPos", MiB + 1); },
       "Task 2 StartPos: expected 1048576, found 1048577"},
      {"second task numbered as the third", [](tinyxml2::XMLElement* r) { setField(r, 1, "TaskId", 3); },
       "Task at 1048576 TaskId: expected 2, found 3"},
      {"first range ends before it starts", [](tinyxml2::XMLElement* r) { setField(r, 0, "EndPos", -1); },
       "Task 1 EndPos: expected from 0 to 3145738, found -1"},
      {"last range ends a byte early", [](tinyxml2::XMLElement* r) { setField(r, 2, "EndPos", length - 1); },
       "Task 3 EndPos: expected 3145738, found 3145737"},
      {"no tasks",
       [](tinyxml2::XMLElement* r) {
         while (auto* t = r->FirstChildElement("Task")) r->DeleteChild(t);
         // The count is set to 0 to agree with the empty task list, so only the missing tasks
         // remain wrong.
         r->FirstChildElement("TasksCount")->SetText(0);
       },
       "Task: expected at least one, found none"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string url = serve("refused.bin", static_cast<size_t>(length));
    {
      CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
      ASSERT_EQ(m.generateDownloadTask(), ERR_OK);
      ASSERT_TRUE(m.saveTaskInfo());
    }
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(dir.file("out.xml").c_str()), tinyxml2::XML_SUCCESS);
    c.edit(doc.RootElement());
    ASSERT_EQ(doc.SaveFile(dir.file("out.xml").c_str()), tinyxml2::XML_SUCCESS);

    CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
    LogCapture log;
    ASSERT_EQ(m.loadDownloadTask(), ERR_OK) << c.name;
    // A refused file always means a fresh split, and a used one leaves no error.
    EXPECT_EQ(m.generatedAnew(), !c.error.empty()) << c.name;
    EXPECT_EQ(m.taskFileError().empty(), c.error.empty()) << c.name;
    if (c.error.empty()) continue;
    EXPECT_EQ(m.taskFileError().message(), c.error) << c.name;
    // The same message goes to the log after a colon.
    EXPECT_TRUE(log.contains(": " + c.error)) << c.name;
  }
}

// The version of the file the stored bytes came from (its strong ETag, else Last-Modified) is
// kept in the task file; a stored download resumes only against the same version, and a file
// of an older version of ours, without validators, only where the server gives none either.
TEST(TaskFile, ValidatorsAreStoredAndDecideTheResume) {
  // Each case saves with part of task 2 downloaded, checks which validators were stored and where,
  // edits them, and loads against the server's current answer.
  constexpr int64_t length = 3 * MiB + 10;
  struct Case {
    const char* name;
    const char* query;
    void (*edit)(tinyxml2::XMLElement* root);
    bool storesEtag, storesLastModified;
    std::string errorEnd;  // how the refusal ends; empty: the file is used
    const char* logged;
  };
  const Case cases[] = {
      {"same ETag", "?validators=1", [](tinyxml2::XMLElement*) {}, true, true, "", " Load tasks from file success!"},
      {"another ETag", "?validators=1", [](tinyxml2::XMLElement* r) { r->FirstChildElement("ETag")->SetText("\"old\""); },
       true, true, ", found \"old\"", " The file on the server changed: ETag \"old\" before, ETag \""},
      {"an older task file without validators", "?validators=1",
       [](tinyxml2::XMLElement* r) {
         // Imitates a file written before validators were stored.
         r->DeleteChild(r->FirstChildElement("ETag"));
         r->DeleteChild(r->FirstChildElement("LastModified"));
       },
       true, true, ", found none", " The file on the server changed: none before, ETag \""},
      {"same Last-Modified, no ETag", "?validators=lastmod", [](tinyxml2::XMLElement*) {}, false, true, "",
       " Load tasks from file success!"},
      {"another Last-Modified, no ETag", "?validators=lastmod",
       [](tinyxml2::XMLElement* r) { r->FirstChildElement("LastModified")->SetText("Mon, 14 Dec 2026 10:00:00 GMT"); },
       false, true, ", found Mon, 14 Dec 2026 10:00:00 GMT", " before, Last-Modified "},
      {"a weak ETag is no validator: Last-Modified decides", "?validators=weak", [](tinyxml2::XMLElement*) {}, false,
       true, "", " Load tasks from file success!"},
      {"no validators on either side", "", [](tinyxml2::XMLElement*) {}, false, false, "",
       " The resume could not be checked: the server gives neither ETag nor Last-Modified"},
      {"the server gives none any more", "",
       [](tinyxml2::XMLElement* r) {
         // Adds a stored ETag, placed after DownloadTime, while the server gives none.
         auto* e = r->GetDocument()->NewElement("ETag");
         e->SetText("\"old\"");
         r->InsertAfterChild(r->FirstChildElement("DownloadTime"), e);
       },
       false, false, "ETag: expected none, found \"old\"", " The file on the server changed: ETag \"old\" before, none now"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The query tells the test server which validators to send: both, Last-Modified only, a weak
    // ETag, or none.
    const std::string url = serve("versioned.bin", static_cast<size_t>(length)) + c.query;
    // A fixed modification time makes the server's Last-Modified the same on every run, and the
    // text checked below stems from it.
    enginetest::setModifiedTime(MisbehavingServer::instance().root() + "/versioned.bin", 1765792800);
    {
      CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
      ASSERT_EQ(m.generateDownloadTask(), ERR_OK) << c.name;
      m.tasks()[1]->DownloadedPos = MiB + 100;
      m.tasks()[1]->TaskStatus = TASK_TRIED;
      ASSERT_TRUE(m.saveTaskInfo()) << c.name;
    }
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(dir.file("out.xml").c_str()), tinyxml2::XML_SUCCESS) << c.name;
    auto* root = doc.RootElement();
    EXPECT_EQ(root->FirstChildElement("ETag") != nullptr, c.storesEtag) << c.name;
    EXPECT_EQ(root->FirstChildElement("LastModified") != nullptr, c.storesLastModified) << c.name;
    // Beside the download's own fields, before the tasks.
    if (c.storesLastModified) {
      // LastModified comes right after ETag, or after DownloadTime when no ETag is stored.
      const char* before = c.storesEtag ? "ETag" : "DownloadTime";
      EXPECT_STREQ(root->FirstChildElement("LastModified")->PreviousSiblingElement()->Name(), before) << c.name;
      EXPECT_STREQ(root->FirstChildElement("LastModified")->GetText(), "Mon, 15 Dec 2025 10:00:00 GMT") << c.name;
    }
    c.edit(root);
    ASSERT_EQ(doc.SaveFile(dir.file("out.xml").c_str()), tinyxml2::XML_SUCCESS) << c.name;

    CDownloadTaskManager m(url, dir.file("out"), dir.file("out.xml"));
    LogCapture log;
    ASSERT_EQ(m.loadDownloadTask(), ERR_OK) << c.name;
    EXPECT_EQ(m.generatedAnew(), !c.errorEnd.empty()) << c.name;
    // A resume keeps task 2 at MiB + 100; a refusal splits anew, putting it back at its start,
    // MiB.
    EXPECT_EQ(m.tasks()[1]->DownloadedPos.load(), c.errorEnd.empty() ? MiB + 100 : MiB) << c.name;
    EXPECT_TRUE(log.contains(c.logged)) << c.name;
    const std::string error = m.taskFileError().message();
    if (c.errorEnd.empty()) {
      EXPECT_TRUE(m.taskFileError().empty()) << c.name << ": " << error;
    } else {
      // Only the ending is compared, since the rest of the message includes the server's current
      // ETag, which the case does not fix.
      ASSERT_GE(error.size(), c.errorEnd.size()) << c.name;
      EXPECT_EQ(error.substr(error.size() - c.errorEnd.size()), c.errorEnd) << c.name;
    }
  }
}

// TaskFileStore alone: read fails and names, as the found value, what the file turned out to be.
TEST(TaskFile, AFileThatIsNoTaskFileSaysWhatItIs) {
  struct Case {
    const char* content;
    const char* error;  // the start of the message
  };
  const Case cases[] = {
      {"", "TaskInfo: expected an XML document, found XML_ERROR_EMPTY_DOCUMENT"},
      {"not xml at all", "TaskInfo: expected an XML document, found XML_ERROR_"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    enginetest::writeFile(dir.file("out.xml"), c.content);
    TaskFileStore store(dir.file("out.xml"));
    TaskFileStore::Contents contents;
    TaskFileError error;
    EXPECT_FALSE(store.read(&contents, &error)) << c.content;
    // Starts-with check. The second case matches any tinyxml2 error name, since only XML_ERROR_ is
    // given.
    EXPECT_EQ(error.message().rfind(c.error, 0), 0u) << error.message();
  }
  TempDir dir;
  TaskFileStore missing(dir.file("none.xml"));
  TaskFileStore::Contents contents;
  TaskFileError error;
  // A missing file is reported as absent before read is tried, and read also fails with its own
  // message.
  EXPECT_FALSE(missing.present());
  EXPECT_FALSE(missing.read(&contents, &error));
  EXPECT_EQ(error.message(), "TaskInfo: expected a readable file, found none");
}

// What the probe learns besides the length: where the file is, whether ranges are answered,
// and the validators the answer carried.
TEST(ContentLengthProbe, KnowsTheFinalAddressRangeSupportAndValidators) {
  // RemoteProber used directly, with default options, since no case uses TLS.
  auto& server = MisbehavingServer::instance();
  serve("known.bin", 5000);
  using Ranges = RemoteProber::RangeSupport;
  struct Case {
    std::string path;
    std::string finalPath;
    Ranges ranges;
    bool validators;
  };
  const Case cases[] = {
      {"/known.bin", "/known.bin", Ranges::Yes, false},
      {"/known.bin?validators=1", "/known.bin?validators=1", Ranges::Yes, true},
      {"/hop/2/known.bin?validators=1", "/hop/0/known.bin?validators=1", Ranges::Yes, true},
      {"/known.bin?ignore_range=1", "/known.bin?ignore_range=1", Ranges::No, false},
      // HEAD refused: the ranged GET's answer tells (addresses signed for GET only refuse it
      // as forbidden or unknown).
      {"/known.bin?head=405", "/known.bin?head=405", Ranges::Yes, false},
      {"/known.bin?head=403&validators=1", "/known.bin?head=403&validators=1", Ranges::Yes, true},
      {"/known.bin?head=404", "/known.bin?head=404", Ranges::Yes, false},
      {"/known.bin?head=405&ignore_range=1", "/known.bin?head=405&ignore_range=1", Ranges::No, false},
  };
  for (const auto& c : cases) {
    RemoteProber prober(server.url(c.path), TransferOptions{});
    // Nothing is known before the first probe.
    EXPECT_EQ(prober.length(), 0) << c.path;
    // probe returns the length, and afterwards the address, range support and validators reflect
    // that answer.
    ASSERT_EQ(prober.probe(), 5000) << c.path;
    EXPECT_EQ(prober.address(), server.url(c.finalPath)) << c.path;
    EXPECT_EQ(prober.length(), 5000) << c.path;
    EXPECT_EQ(prober.ranges(), c.ranges) << c.path;
    EXPECT_EQ(prober.etag().empty(), !c.validators) << c.path;
    EXPECT_EQ(prober.lastModified().empty(), !c.validators) << c.path;
    if (c.validators) {
      // Only a strong ETag is kept, and a strong one opens with a quote; the weak case keeps none.
      EXPECT_EQ(prober.etag().front(), '"') << prober.etag();
      EXPECT_NE(prober.lastModified().find(" GMT"), std::string::npos) << prober.lastModified();
    }
  }
  // A failed probe forgets what an earlier one found.
  RemoteProber gone(server.url("/known.bin?validators=1"), TransferOptions{});
  ASSERT_EQ(gone.probe(), 5000);
  // Deleting the served file makes the next probe get an error status.
  std::remove((server.root() + "/known.bin").c_str());
  EXPECT_EQ(gone.probe(), 0);
  EXPECT_EQ(gone.failure(), DownloadFailure::ErrorStatus);
  EXPECT_EQ(gone.length(), 0);
  // Range support goes back to Unknown, not to the Yes found before.
  EXPECT_EQ(gone.ranges(), Ranges::Unknown);
  EXPECT_TRUE(gone.etag().empty());
}

}  // namespace
