// The task-information file, read back from disk as a resumed download does, then checked
// against the length a probe reports. A small server on 127.0.0.1 inside this process answers
// the probe. The input's first line is the length the server announces (its leading digits);
// the rest is the task file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <easylogging++.h>

#include "engine/CDownloadTaskManager.h"

INITIALIZE_EASYLOGGINGPP

namespace {

std::mutex g_lengthMutex;
std::string g_length = "0";

// Answers every request with the current length and closes the connection.
void serve(int listener) {
  for (;;) {
    const int conn = ::accept(listener, nullptr, nullptr);
    if (conn < 0) continue;
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    std::string length;
    {
      std::lock_guard<std::mutex> lock(g_lengthMutex);
      length = g_length;
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n";
    (void)::send(conn, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(conn);
  }
}

struct Fixture {
  std::string url;
  std::string dir;
  std::string taskFile;

  Fixture() {
    ::setenv("no_proxy", "*", 1);
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::Enabled, "false");
    el::Loggers::reconfigureAllLoggers(conf);

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::perror("task file fuzzer: listen");
      std::abort();
    }
    url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/file.bin";
    std::thread(serve, listener).detach();

    char pattern[] = "/tmp/qv-fuzz-taskfile-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    dir = pattern;
    taskFile = dir + "/file.bin.cfg";
    std::atexit([] { removeFolder(); });
  }

  static void removeFolder();
};

// Never destroyed: the exit handler still needs its paths.
Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void Fixture::removeFolder() {
  ::unlink(fixture().taskFile.c_str());
  ::rmdir(fixture().dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Fixture& fx = fixture();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string firstLine = input.substr(0, newline);
  std::string digits;
  for (char c : firstLine) {
    if (c < '0' || c > '9' || digits.size() == 19) break;
    digits += c;
  }
  {
    std::lock_guard<std::mutex> lock(g_lengthMutex);
    g_length = digits.empty() ? "0" : digits;
  }

  FILE* f = std::fopen(fx.taskFile.c_str(), "wb");
  if (!f) std::abort();
  if (newline != std::string::npos) std::fwrite(input.data() + newline + 1, 1, input.size() - newline - 1, f);
  std::fclose(f);

  CDownloadTaskManager manager(fx.url, fx.dir + "/file.bin", fx.taskFile);
  manager.loadTaskInfo();
  if (manager.checkTaskInfo() == ERR_OK) {
    (void)manager.sumDownloaded();
    while (DownloadTask* task = manager.takeNextTask()) {
      if (task->DownloadedPos < task->StartPos || task->DownloadedPos > task->EndPos) __builtin_trap();
    }
  }
  return 0;
}
