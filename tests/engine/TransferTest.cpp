// Segment writes and the HTTP requests of CLibcurlTool.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CDownloadThread.h"
#include "engine/CLibcurlTool.h"
#include "engine/ReadPacing.h"
#include "platform/Socket.h"
#include "EngineTestSupport.h"

namespace {

using enginetest::LogCapture;
using enginetest::MisbehavingServer;
using enginetest::TempDir;

// A worker that is never started: enough to drive downloadFunc by hand.
class TestableThread : public CDownloadThread {
 public:
  using CDownloadThread::CDownloadThread;
  void assignTaskForTest(DownloadTask* t) { task = t; }
  void assignRunForTest(const std::vector<DownloadTask*>& run) {
    run_ = run;
    runAt_ = 0;
    task = run.front();
  }
};

struct WriteFixture {
  explicit WriteFixture(const std::string& path, int64_t fileSize)
      : worker(&lock, nullptr, &file, &signals, TransferOptions{}) {
    enginetest::writeFile(path, std::string(static_cast<size_t>(fileSize), '\0'));
    file.open(path);
  }
  // Feeds one answer's header lines and body chunks; returns what downloadFunc returned.
  std::vector<size_t> deliver(DownloadTask& t, long status, int64_t rangeStart, const std::vector<std::string>& chunks,
                              int64_t contentLength = -1, const std::vector<std::string>& moreLines = {}) {
    worker.assignTaskForTest(&t);
    worker.beginResponse(t.DownloadedPos);
    const std::string statusLine = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    worker.response().addLine(statusLine.data(), statusLine.size());
    if (rangeStart >= 0) {
      const std::string range = "Content-Range: bytes " + std::to_string(rangeStart) + "-" +
                                std::to_string(t.EndPos) + "/99999999\r\n";
      worker.response().addLine(range.data(), range.size());
    }
    if (contentLength >= 0) {
      const std::string length = "Content-Length: " + std::to_string(contentLength) + "\r\n";
      worker.response().addLine(length.data(), length.size());
    }
    for (const auto& line : moreLines) worker.response().addLine(line.data(), line.size());
    std::vector<size_t> out;
    // As libcurl calls it: the request's sink is the write callback's data.
    auto* sink = static_cast<TransferSink*>(&worker);
    for (auto chunk : chunks) out.push_back(CLibcurlTool::downloadFunc(chunk.data(), 1, chunk.size(), sink));
    worker.finishResponse();  // as at the end of a request
    return out;
  }
  qv::platform::TimedLock lock;
  TransferSignals signals;
  qv::platform::OutputFile file;
  TestableThread worker;
};

// A 40-byte file whose run is two tasks: [10, 19] holds its first four bytes already, [20, 29]
// is done (not in the run), [30, 40] ends the file. The answer is asked from byte 14.
struct TwoTaskRun {
  explicit TwoTaskRun(WriteFixture& fx) {
    a.TaskId = 2;
    a.StartPos = 10;
    a.EndPos = 19;
    a.DownloadedPos = 14;
    b.TaskId = 4;
    b.StartPos = 30;
    b.EndPos = 40;
    b.DownloadedPos = 30;
    b.endsFile = true;
    fx.worker.assignRunForTest({&a, &b});
    fx.worker.beginResponse(14);
  }
  DownloadTask a, b;
};

TEST(DownloadFunc, WritesTheRangeAndMarksItCompleteOnlyWithItsLastByte) {
  struct Case {
    const char* name;
    int64_t start, end;
    bool endsFile;
    std::vector<size_t> chunkSizes;  // bytes the server sends, in chunks
    int64_t expectPos;
    std::vector<size_t> expectReturns;
    bool logsWriteError;
  };
  // A 40-byte file: ranges [10, 19] (middle) and [30, 40] (the end; EndPos is the length).
  const Case cases[] = {
      {"exact range in two chunks", 10, 19, false, {4, 6}, 19, {4, 6}, false},
      {"cut part-way", 10, 19, false, {3}, 13, {3}, false},
      {"one byte short keeps the range open", 10, 19, false, {9}, 18, {9}, false},
      {"excess is cut off", 10, 19, false, {7, 6}, 19, {7, 3}, true},
      {"end of the file", 30, 40, true, {10}, 40, {10}, false},
      {"nothing written past the end of the file", 30, 40, true, {8, 5}, 40, {8, 2}, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFixture fx(dir.file("out.bin"), 40);
    DownloadTask t;
    t.TaskId = 7;
    t.StartPos = c.start;
    t.EndPos = c.end;
    t.DownloadedPos = c.start;
    t.endsFile = c.endsFile;
    const std::string source = enginetest::randomBytes(64, 1);
    std::vector<std::string> chunks;
    size_t at = static_cast<size_t>(c.start);
    for (size_t n : c.chunkSizes) {
      chunks.push_back(source.substr(at, n));
      at += n;
    }
    LogCapture log;
    EXPECT_EQ(fx.deliver(t, 206, c.start, chunks), c.expectReturns) << c.name;
    EXPECT_EQ(t.DownloadedPos.load(), c.expectPos) << c.name;
    EXPECT_EQ(log.contains(" Write Error. Task id\xa3\xba"), c.logsWriteError) << c.name;

    const std::string out = enginetest::readFile(dir.file("out.bin"));
    EXPECT_EQ(out.size(), 40u) << c.name;  // never grows past the content
    const size_t written = std::min<size_t>(at, c.endsFile ? 40 : static_cast<size_t>(c.end) + 1) -
                           static_cast<size_t>(c.start);
    EXPECT_EQ(out.substr(static_cast<size_t>(c.start), written), source.substr(static_cast<size_t>(c.start), written))
        << c.name;
    EXPECT_EQ(out.substr(0, static_cast<size_t>(c.start)), std::string(static_cast<size_t>(c.start), '\0')) << c.name;
  }
}

// One answer for a run of tasks that follow each other: each task is done as soon as its last
// byte is in the file, and a cut leaves the tasks after it untouched.
TEST(DownloadFunc, ARunOfTasksInOneAnswerMarksEachTaskAsItCompletes) {
  struct Case {
    const char* name;
    int64_t from;                      // where the answer starts (inside the first task: a resumed one)
    std::vector<size_t> chunkSizes;    // bytes the server sends, in chunks
    std::vector<int> doneAfterChunk;   // tasks done after each chunk
    std::vector<int64_t> expectPos;    // DownloadedPos of each task once the answer ended
    size_t expectTaken;                // bytes taken in all
  };
  // A 40-byte file as three tasks: [0, 9], [10, 19] and [20, 40] (the end; EndPos is the length).
  const Case cases[] = {
      {"a chunk per task", 0, {10, 10, 20}, {1, 2, 3}, {9, 19, 40}, 40},
      {"chunks across task ends", 0, {7, 8, 15, 10}, {0, 1, 2, 3}, {9, 19, 40}, 40},
      {"resumed inside the first task", 4, {6, 30}, {1, 3}, {9, 19, 40}, 36},
      {"cut inside the second task", 0, {13}, {1}, {9, 13, 20}, 13},
      {"cut one byte before the second task's end", 0, {19}, {1}, {9, 18, 20}, 19},
      {"nothing past the run's end", 0, {25, 20}, {2, 3}, {9, 19, 40}, 40},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFixture fx(dir.file("out.bin"), 40);
    DownloadTask tasks[3];
    const int64_t bounds[3][2] = {{0, 9}, {10, 19}, {20, 40}};
    std::vector<DownloadTask*> run;
    for (int i = 0; i < 3; ++i) {
      tasks[i].TaskId = i + 1;
      tasks[i].StartPos = bounds[i][0];
      tasks[i].EndPos = bounds[i][1];
      tasks[i].DownloadedPos = i == 0 ? c.from : bounds[i][0];
      tasks[i].TaskStatus = TASK_RUNNING;
      tasks[i].endsFile = i == 2;
      run.push_back(&tasks[i]);
    }
    fx.worker.assignRunForTest(run);
    fx.worker.beginResponse(c.from);
    const std::string lines[] = {"HTTP/1.1 206 Partial\r\n",
                                 "Content-Range: bytes " + std::to_string(c.from) + "-40/40\r\n"};
    for (const auto& l : lines) fx.worker.response().addLine(l.data(), l.size());
    const std::string source = enginetest::randomBytes(64, 5);
    size_t at = static_cast<size_t>(c.from);
    size_t taken = 0;
    for (size_t i = 0; i < c.chunkSizes.size(); ++i) {
      std::string chunk = source.substr(at, c.chunkSizes[i]);
      at += c.chunkSizes[i];
      taken += CLibcurlTool::downloadFunc(&chunk[0], 1, chunk.size(), static_cast<TransferSink*>(&fx.worker));
      int done = 0;
      for (const auto& t : tasks) done += t.TaskStatus == TASK_DONE;
      EXPECT_EQ(done, c.doneAfterChunk[i]) << c.name << ", after chunk " << i;
    }
    EXPECT_TRUE(fx.worker.finishResponse()) << c.name;
    EXPECT_EQ(taken, c.expectTaken) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tasks[i].DownloadedPos.load(), c.expectPos[i]) << c.name << ", task " << i;
    const std::string out = enginetest::readFile(dir.file("out.bin"));
    const size_t end = static_cast<size_t>(c.from) + taken;
    EXPECT_EQ(out.size(), 40u) << c.name;
    EXPECT_EQ(out.substr(static_cast<size_t>(c.from), taken), source.substr(static_cast<size_t>(c.from), taken))
        << c.name;
    EXPECT_EQ(out.substr(end), std::string(40 - end, '\0')) << c.name;
  }
}

TEST(DownloadFunc, WritesNothingOfAnAnswerThatIsNotTheRangeAsked) {
  struct Case {
    const char* name;
    long status;
    int64_t rangeStart;
    bool refusesRanges;   // the download cannot go on with this server
    int64_t probedLength;
    int64_t contentLength;
    bool ignoresRanges;   // one stream will do
  };
  const Case cases[] = {
      {"whole file", 200, -1, false, 0, -1, true},
      {"whole file of the probed length", 200, -1, false, 40, 40, true},
      {"whole file of another length", 200, -1, true, 40, 41, false},
      {"range from elsewhere", 206, 11, true, 0, -1, false},
      {"range without Content-Range", 206, -1, true, 0, -1, false},
      {"error page", 404, -1, false, 0, -1, false},
      // The fixture's answers name 99999999 as the total: the file changed since the probe.
      {"another total than the probed length", 206, 10, true, 40, -1, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFixture fx(dir.file("out.bin"), 40);
    fx.signals.contentLength = c.probedLength;
    DownloadTask t;
    t.StartPos = 10;
    t.EndPos = 19;
    t.DownloadedPos = 10;
    LogCapture log;
    EXPECT_EQ(fx.deliver(t, c.status, c.rangeStart, {"abcdefghij"}, c.contentLength), std::vector<size_t>{0}) << c.name;
    EXPECT_EQ(t.DownloadedPos.load(), 10) << c.name;
    EXPECT_EQ(enginetest::readFile(dir.file("out.bin")), std::string(40, '\0')) << c.name;
    EXPECT_EQ(fx.signals.rangeRefused.load(), c.refusesRanges) << c.name;
    EXPECT_EQ(fx.signals.rangesIgnored.load(), c.ignoresRanges) << c.name;
    EXPECT_TRUE(log.contains("Range refused")) << c.name;
  }
}

// The probe saw one version of the file; every answer of another one, or one whose body is
// encoded, is refused before a byte of it is written.
TEST(DownloadFunc, WritesNothingOfAnotherVersionOrAnEncodedAnswer) {
  struct Case {
    const char* name;
    long status;
    std::vector<std::string> lines;
    bool written;
    bool changed;  // the download must start again
    bool encoded;
    const char* seen;  // the other version, as the log names it
  };
  const std::string probedTag = "ETag: \"v1\"\r\n";
  const std::string otherTag = "ETag: \"v2\"\r\n";
  const Case cases[] = {
      {"range of the probed version", 206, {probedTag}, true, false, false, ""},
      {"range without validators (the server honoured If-Range)", 206, {}, true, false, false, ""},
      {"range of another version", 206, {otherTag}, false, true, false, "ETag \"v2\""},
      {"range of another Last-Modified", 206, {"Last-Modified: Wed, 16 Dec 2026 10:00:00 GMT\r\n"}, false, true, false,
       "Last-Modified Wed, 16 Dec 2026 10:00:00 GMT"},
      {"whole file of another version (200 to If-Range)", 200, {otherTag}, false, true, false, "ETag \"v2\""},
      {"whole file without validators (200 to If-Range)", 200, {}, false, true, false, "none"},
      {"range encoded", 206, {probedTag, "Content-Encoding: gzip\r\n"}, false, false, true, ""},
      {"range encoded as identity", 206, {probedTag, "Content-Encoding: identity\r\n"}, true, false, false, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFixture fx(dir.file("out.bin"), 40);
    fx.signals.contentLength = 40;
    fx.signals.setValidator(http_headers::Validator::of("\"v1\"", "Tue, 15 Dec 2026 10:00:00 GMT"));
    DownloadTask t;
    t.StartPos = 10;
    t.EndPos = 19;
    t.DownloadedPos = 10;
    std::vector<std::string> lines = c.lines;
    if (c.status == 206) lines.push_back("Content-Range: bytes 10-19/40\r\n");
    LogCapture log;
    EXPECT_EQ(fx.deliver(t, c.status, -1, {"abcdefghij"}, 10, lines), std::vector<size_t>{c.written ? 10u : 0u})
        << c.name;
    EXPECT_EQ(t.DownloadedPos.load(), c.written ? 19 : 10) << c.name;
    EXPECT_EQ(enginetest::readFile(dir.file("out.bin")).substr(10, 10), c.written ? "abcdefghij" : std::string(10, '\0'))
        << c.name;
    EXPECT_EQ(fx.signals.fileChanged.load(), c.changed) << c.name;
    EXPECT_EQ(fx.signals.encodedAnswer.load(), c.encoded) << c.name;
    EXPECT_FALSE(fx.signals.rangeRefused.load()) << c.name;
    if (c.changed) {
      EXPECT_EQ(fx.signals.otherVersion().describe(), c.seen) << c.name;
    }
    EXPECT_EQ(log.contains("Answer refused"), !c.written) << c.name;
  }
}

// A whole-file answer without a length may be anything; its bytes count only once it has
// ended exactly at the probed length. Until then nothing is claimed, and an answer that ends
// elsewhere leaves every task where it was.
TEST(DownloadFunc, AnAnswerWithoutALengthCountsOnlyIfItEndsAtTheProbedLength) {
  struct Case {
    const char* name;
    bool stream;
    size_t bodySize;
    bool claimed;
    bool ignoresRanges;  // refused at once: one stream is to ask again
  };
  const Case cases[] = {
      {"one stream that ends at the length", true, 40, true, false},
      {"one stream that ends early", true, 33, false, false},
      {"one stream that goes on past the length", true, 45, false, false},
      {"a ranged request answered with all of the file", false, 40, false, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFixture fx(dir.file("out.bin"), 40);
    fx.signals.contentLength = 40;
    fx.signals.oneStream = c.stream;
    TwoTaskRun run(fx);
    DownloadTask& a = run.a;
    DownloadTask& b = run.b;
    const std::string statusLine = "HTTP/1.1 200 OK\r\n";
    fx.worker.response().addLine(statusLine.data(), statusLine.size());
    const std::string source = enginetest::randomBytes(45, 13);
    LogCapture log;
    size_t taken = 0;
    for (size_t at = 0; at < c.bodySize; at += 7) {
      std::string chunk = source.substr(at, std::min<size_t>(7, c.bodySize - at));
      taken += CLibcurlTool::downloadFunc(&chunk[0], 1, chunk.size(), static_cast<TransferSink*>(&fx.worker));
    }
    const bool finished = fx.worker.finishResponse();
    if (c.stream) {
      EXPECT_EQ(finished, c.claimed) << c.name;
    }
    EXPECT_EQ(fx.signals.held.load(), 0) << c.name;
    EXPECT_EQ(fx.signals.rangesIgnored.load(), c.ignoresRanges) << c.name;
    EXPECT_EQ(a.DownloadedPos.load(), c.claimed ? 19 : 14) << c.name;
    EXPECT_EQ(a.TaskStatus.load(), c.claimed ? TASK_DONE : TASK_NEW) << c.name;
    EXPECT_EQ(b.DownloadedPos.load(), c.claimed ? 40 : 30) << c.name;
    EXPECT_EQ(b.TaskStatus.load(), c.claimed ? TASK_DONE : TASK_NEW) << c.name;
    if (c.claimed) {
      EXPECT_EQ(taken, 40u) << c.name;
      std::string expected(40, '\0');
      expected.replace(14, 6, source.substr(14, 6));
      expected.replace(30, 10, source.substr(30, 10));
      EXPECT_EQ(enginetest::readFile(dir.file("out.bin")), expected) << c.name;
    }
    if (c.bodySize > 40 && c.stream) {
      EXPECT_EQ(taken, 40u) << c.name;  // the rest ends the transfer
    }
  }
}

// One stream for a server that ignores ranges: its whole-file answer is written only where the
// run's tasks still need bytes; what lies before and between them is passed over.
TEST(DownloadFunc, AStreamWritesAWholeFileAnswerOnlyWhereItsTasksNeedBytes) {
  struct Case {
    const char* name;
    long status;
    int64_t rangeStart;  // -1: a whole-file answer
    int64_t from;        // where the answer starts in the file
  };
  const Case cases[] = {
      {"whole file from byte 0", 200, -1, 0},
      {"the range asked, honoured after all", 206, 14, 14},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFixture fx(dir.file("out.bin"), 40);
    fx.signals.contentLength = 40;
    fx.signals.oneStream = true;
    TwoTaskRun run(fx);
    DownloadTask& a = run.a;
    DownloadTask& b = run.b;
    const std::string statusLine = "HTTP/1.1 " + std::to_string(c.status) + " X\r\n";
    fx.worker.response().addLine(statusLine.data(), statusLine.size());
    if (c.rangeStart >= 0) {
      const std::string range = "Content-Range: bytes " + std::to_string(c.rangeStart) + "-39/40\r\n";
      fx.worker.response().addLine(range.data(), range.size());
    }
    const std::string source = enginetest::randomBytes(40, 12);
    // In pieces of 7 bytes, across every border.
    size_t taken = 0;
    for (size_t at = static_cast<size_t>(c.from); at < 40; at += 7) {
      std::string chunk = source.substr(at, 7);
      taken += CLibcurlTool::downloadFunc(&chunk[0], 1, chunk.size(), static_cast<TransferSink*>(&fx.worker));
    }
    EXPECT_TRUE(fx.worker.finishResponse()) << c.name;
    EXPECT_EQ(taken, 40u - static_cast<size_t>(c.from)) << c.name;
    EXPECT_EQ(a.DownloadedPos.load(), 19) << c.name;
    EXPECT_EQ(a.TaskStatus.load(), TASK_DONE) << c.name;
    EXPECT_EQ(b.DownloadedPos.load(), 40) << c.name;
    EXPECT_EQ(b.TaskStatus.load(), TASK_DONE) << c.name;
    EXPECT_EQ(fx.signals.held.load(), 0) << c.name;
    const std::string out = enginetest::readFile(dir.file("out.bin"));
    std::string expected(40, '\0');
    expected.replace(14, 6, source.substr(14, 6));
    expected.replace(30, 10, source.substr(30, 10));
    EXPECT_EQ(out, expected) << c.name;
  }
}

// Bytes held for a batch count as arrived (the display); as received (the stall watch) and
// downloaded only once in the file: a disk that takes nothing never looks like a live transfer.
TEST(DownloadFunc, CountsBytesAsReceivedAndDownloadedOnlyOnceWritten) {
  TempDir dir;
  WriteFixture fx(dir.file("out.bin"), 2 * 1048576);
  DownloadTask t;
  t.StartPos = 0;
  t.EndPos = 2 * 1048576 - 1;
  fx.worker.assignTaskForTest(&t);
  fx.worker.beginResponse(0);
  const std::string lines[] = {"HTTP/1.1 206 Partial\r\n", "Content-Range: bytes 0-2097151/2097152\r\n"};
  for (const auto& l : lines) fx.worker.response().addLine(l.data(), l.size());
  std::string chunk = enginetest::randomBytes(1000, 9);
  EXPECT_EQ(CLibcurlTool::downloadFunc(&chunk[0], 1, chunk.size(), static_cast<TransferSink*>(&fx.worker)), 1000u);
  EXPECT_EQ(fx.signals.received.load(), 0);
  EXPECT_EQ(fx.signals.held.load(), 1000);
  EXPECT_EQ(t.DownloadedPos.load(), 0);  // still held for one write of many pieces
  EXPECT_TRUE(fx.worker.finishResponse());
  EXPECT_EQ(t.DownloadedPos.load(), 1000);
  EXPECT_EQ(fx.signals.received.load(), 1000);
  EXPECT_EQ(fx.signals.held.load(), 0);
  EXPECT_EQ(enginetest::readFile(dir.file("out.bin")).substr(0, 1000), chunk);
}

TEST(LibcurlTool, HeaderProbeOfAnUnreachableHostLogsAndLeavesNoText) {
  // A port that was free a moment ago: nothing listens there.
  LogCapture log;
  CLibcurlTool tool;
  char buffer[CLibcurlTool::kHeaderTextLimit];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(tool.requestHeaders("http://127.0.0.1:1/", buffer), CURLE_COULDNT_CONNECT);
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(log.contains(" Curl Connect Server Error"));
}

TEST(LibcurlTool, HeaderTextIsCutTo1999Bytes) {
  auto& server = MisbehavingServer::instance();
  enginetest::writeFile(server.root() + "/pad.bin", "12345");
  CLibcurlTool tool;
  char buffer[CLibcurlTool::kHeaderTextLimit];
  ASSERT_EQ(tool.requestHeaders(server.url("/pad.bin?pad_header=3000"), buffer), CURLE_OK);
  EXPECT_EQ(std::strlen(buffer), 1999u);
  EXPECT_EQ(std::string(buffer).rfind("HTTP/1.1 200", 0), 0u);
}

TEST(LibcurlTool, ContentIsCutToTheLimitAndHeadersAfterwardsStillWork) {
  auto& server = MisbehavingServer::instance();
  const std::string body = enginetest::randomBytes(5000, 3);
  std::string printable(body.size(), 'a');
  for (size_t i = 0; i < body.size(); ++i) printable[i] = static_cast<char>('a' + static_cast<unsigned char>(body[i]) % 26);
  enginetest::writeFile(server.root() + "/page.html", printable);
  CLibcurlTool tool;
  std::vector<char> buffer(200);
  ASSERT_EQ(tool.requestContent(server.url("/page.html"), 0, 200, buffer.data()), CURLE_OK);
  EXPECT_EQ(std::string(buffer.data()), printable.substr(0, 199));

  char headers[CLibcurlTool::kHeaderTextLimit];
  ASSERT_EQ(tool.requestHeaders(server.url("/page.html"), headers), CURLE_OK);
  EXPECT_NE(std::string(headers).find("Content-Length: 5000"), std::string::npos);
  // And a body again after a header probe on the same tool.
  ASSERT_EQ(tool.requestContent(server.url("/page.html"), 0, 200, buffer.data()), CURLE_OK);
  EXPECT_EQ(std::string(buffer.data()), printable.substr(0, 199));
}

// Release builds: a plain address is refused before any request leaves, a secure one works.
TEST(LibcurlTool, HttpsOnlyRefusesAPlainAddress) {
  auto& server = MisbehavingServer::instance();
  enginetest::writeFile(server.root() + "/plain.html", "plain");
  server.reset();
  TransferOptions options;
  options.httpsOnly = true;
  options.caFile = server.caFile();
  CLibcurlTool tool(options);
  std::vector<char> buffer(100, '\0');
  EXPECT_EQ(tool.requestContent(server.url("/plain.html"), 0, 100, buffer.data()), CURLE_UNSUPPORTED_PROTOCOL);
  char headers[CLibcurlTool::kHeaderTextLimit];
  EXPECT_EQ(tool.requestHeaders(server.url("/plain.html"), headers), CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_TRUE(server.paths().empty());
  ASSERT_EQ(tool.requestContent(server.tlsUrl("/plain.html"), 0, 100, buffer.data()), CURLE_OK);
  EXPECT_EQ(std::string(buffer.data()), "plain");
}

TEST(ReadPacing, TheMarkFollowsThePaceAndNeverWaitsForBytesTheAnswerWillNotBring) {
  struct Case {
    const char* name;
    int64_t total, arrived, measuredBytes, measuredMs, sinceLastMs;
    int expect;
  };
  const Case cases[] = {
      {"length not known", 0, 5000, 4000, 10, 0, 1},
      {"answer complete", 1000, 1000, 900, 10, 0, 1},
      {"pace not measured yet", 1 << 20, 16384, 0, 0, 0, 1},
      {"quiet for a while", 1 << 20, 200000, 190000, 100, 100, 1},
      {"slow answer: 20 ms worth", 1 << 20, 100000, 50000, 1000, 0, 512},  // 1000 bytes, a power of two below
      {"fast answer: capped", 64 << 20, 1 << 20, 1 << 20, 100, 5, 65536},
      {"fast answer, a little more than its tail left", 64 << 20, (64 << 20) - read_pacing::kTailBytes - 5000,
       1 << 20, 100, 5, 4096},
      {"fast answer in its tail: every byte", 64 << 20, (64 << 20) - 5000, 1 << 20, 100, 5, 1},
      {"one byte left", 1 << 20, (1 << 20) - 1, 1 << 19, 10, 0, 1},
  };
  for (const auto& c : cases) {
    const int mark = read_pacing::lowWater(c.total, c.arrived, c.measuredBytes, c.measuredMs, c.sinceLastMs);
    EXPECT_EQ(mark, c.expect) << c.name;
    EXPECT_GE(mark, 1) << c.name;
    if (c.total > c.arrived) {
      EXPECT_LE(mark, std::max<int64_t>(1, c.total - c.arrived - read_pacing::kTailBytes)) << c.name;
    }
  }
}

// A paced answer is read in batches, and each answer on the kept connection after it (a range,
// then a header probe) is read as soon as it comes: the mark is back at one byte between them.
TEST(LibcurlTool, PacedAnswersAreReadInBatchesAndTheNextAnswerAtOnce) {
  if (!qv::platform::readLowWaterSupported()) GTEST_SKIP() << "no receive low-water mark here";
  auto& server = MisbehavingServer::instance();
  constexpr int64_t kSize = 800000;
  const std::string body = enginetest::randomBytes(kSize, 11);
  enginetest::writeFile(server.root() + "/paced.bin", body);
  struct Case {
    const char* name;
    std::string url;
    TransferOptions options;
  };
  TransferOptions secure;
  secure.caFile = server.caFile();
  const Case cases[] = {
      {"http", server.url("/paced.bin?rate=1000000"), TransferOptions{}},
      {"https", server.tlsUrl("/paced.bin?rate=1000000"), secure},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFixture fx(dir.file("out.bin"), kSize);
    CLibcurlTool tool(c.options, &fx.signals);
    // Two ranges, one after the other on the same tool; the second ends the file.
    DownloadTask first, second;
    first.TaskId = 1;
    first.StartPos = 0;
    first.EndPos = kSize / 2 - 1;
    second.TaskId = 2;
    second.StartPos = kSize / 2;
    second.EndPos = kSize;
    second.endsFile = true;
    for (DownloadTask* t : {&first, &second}) {
      t->DownloadedPos = t->StartPos;
      fx.worker.assignTaskForTest(t);
      const int64_t last = std::min<int64_t>(t->EndPos, kSize - 1);
      ASSERT_EQ(tool.httpDownloadContent(c.url, t->DownloadedPos, last, &fx.worker), CURLE_OK) << c.name;
      EXPECT_EQ(t->DownloadedPos.load(), t->EndPos) << c.name;
      EXPECT_GT(tool.lowWaterPeak(), 1) << c.name << ": every packet woke the reader";
      EXPECT_EQ(tool.lowWater(), 1) << c.name << ": the mark outlived its answer";
    }
    EXPECT_EQ(enginetest::readFile(dir.file("out.bin")), body) << c.name;
    ProbeAnswer answer;
    ASSERT_EQ(tool.probe(c.url, false, &answer), CURLE_OK) << c.name;
    EXPECT_EQ(answer.length, kSize) << c.name;
    EXPECT_EQ(tool.lowWater(), 1) << c.name;
  }
}

TEST(LibcurlTool, HttpsAsksForAes128GcmFirst) {
  // A server that follows the client's order: the cheaper of the two AES-GCM suites is chosen
  // (OpenSSL's own order would pick AES-256), for the probe and for ranges alike.
  auto& server = MisbehavingServer::instance();
  enginetest::writeFile(server.root() + "/suite.bin", enginetest::randomBytes(70000, 5));
  server.reset();
  TransferOptions options;
  options.caFile = server.caFile();
  CLibcurlTool tool(options);
  char headers[CLibcurlTool::kHeaderTextLimit];
  ASSERT_EQ(tool.requestHeaders(server.tlsUrl("/suite.bin"), headers), CURLE_OK);
  std::vector<char> body(100);
  ASSERT_EQ(tool.requestContent(server.tlsUrl("/suite.bin"), 0, 100, body.data()), CURLE_OK);
  const std::vector<std::string> suites = server.ciphers();
  ASSERT_EQ(suites.size(), 2u);
  for (const auto& suite : suites) EXPECT_EQ(suite, "TLS_AES_128_GCM_SHA256");
}

// What each TLS library says when a secure connection fails, and the reason it stands for.
// The Schannel texts are those of the Windows build, which cannot fail this way natively.
TEST(LibcurlTool, TlsFailuresAreToldApartByCodeAndText) {
  struct Case {
    CURLcode code;
    const char* text;
    DownloadFailure failure;
  };
  const Case cases[] = {
      {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: self-signed certificate",
       DownloadFailure::CertificateUntrusted},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: unable to get local issuer certificate",
       DownloadFailure::CertificateUntrusted},
      {CURLE_PEER_FAILED_VERIFICATION,
       "SSL: no alternative certificate subject name matches target host name 'localhost'",
       DownloadFailure::CertificateNameMismatch},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL: certificate subject name 'a.example' does not match target host name 'b'",
       DownloadFailure::CertificateNameMismatch},
      {CURLE_PEER_FAILED_VERIFICATION,
       "schannel: SEC_E_UNTRUSTED_ROOT (0x80090325) - The certificate chain was issued by an authority that is not "
       "trusted.",
       DownloadFailure::CertificateUntrusted},
      {CURLE_PEER_FAILED_VERIFICATION, "schannel: CertGetCertificateChain trust error CERT_TRUST_IS_UNTRUSTED_ROOT",
       DownloadFailure::CertificateUntrusted},
      {CURLE_PEER_FAILED_VERIFICATION,
       "schannel: SNI or certificate check failed: SEC_E_WRONG_PRINCIPAL (0x80090322) - The target principal name is "
       "incorrect.",
       DownloadFailure::CertificateNameMismatch},
      {CURLE_PEER_FAILED_VERIFICATION,
       "schannel: CertGetNameString() failed to match connection hostname (127.0.0.1) against server certificate "
       "names",
       DownloadFailure::CertificateNameMismatch},
      {CURLE_PEER_FAILED_VERIFICATION, "", DownloadFailure::CertificateUntrusted},
      {CURLE_SSL_CACERT_BADFILE, "error setting certificate file: /nowhere.pem", DownloadFailure::CertificateUntrusted},
      {CURLE_SSL_CONNECT_ERROR, "error:0A00010B:SSL routines::wrong version number", DownloadFailure::TlsHandshake},
      {CURLE_SSL_CONNECT_ERROR, "schannel: next InitializeSecurityContext failed: SEC_E_ILLEGAL_MESSAGE",
       DownloadFailure::TlsHandshake},
      {CURLE_COULDNT_CONNECT, "Failed to connect to localhost port 443", DownloadFailure::None},
      {CURLE_OK, "", DownloadFailure::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CLibcurlTool::classifyTls(c.code, c.text), c.failure) << c.text;
  }
}

}  // namespace
