// Shared pieces of the engine tests: temporary folders, files of random bytes, the log
// captured line by line, and the two local servers (nginx for plain ranges, our own
// misbehaving server), each started on 127.0.0.1 the first time a test needs it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace enginetest {

constexpr int64_t MiB = 1048576;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string randomBytes(size_t size, uint32_t seed);
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
// Sets a file's modification time (seconds since 1970): the test server's validators follow it.
void setModifiedTime(const std::string& path, int64_t seconds);

// Every log line written while the capture lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;
  bool contains(const std::string& text) const;
  size_t count(const std::string& text) const;
};

// A child process whose first stdout line is read on request.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, bool captureStdout = true);
  ~Child();
  std::string readLine();
  void kill(int signal);
  int wait();  // exit status, or 128 + signal
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
};

class MisbehavingServer {
 public:
  static MisbehavingServer& instance();
  const std::string& root() const { return root_.path(); }
  std::string url(const std::string& pathAndQuery) const;
  // The same server over HTTPS, with a certificate that only caFile() trusts.
  std::string tlsUrl(const std::string& pathAndQuery) const;
  // The HTTPS port under another name for the same address (the certificate names 127.0.0.1).
  std::string tlsUrlNamed(const std::string& host, const std::string& pathAndQuery) const;
  const std::string& caFile() const { return caFile_; }
  // The User-Agent of every request, and the Range of every GET, since the last reset.
  std::vector<std::string> agents() const;
  std::vector<std::string> ranges() const;
  // The If-Range of every GET ("" when it had none), and the Accept-Encoding of every request.
  std::vector<std::string> ifRanges() const;
  std::vector<std::string> encodings() const;
  // Method and path (without query) of every request since the last reset ("GET /a.bin"),
  // the test's own questions (/stats and the like) left out.
  std::vector<std::string> paths() const;
  // The TLS cipher suite of every request over HTTPS since the last reset.
  std::vector<std::string> ciphers() const;
  // Counters of /stats: "requests", "gets", "heads", "ranged_gets", "body_bytes", "status:503"...
  std::map<std::string, int64_t> stats() const;
  void reset() const;

 private:
  MisbehavingServer();
  ~MisbehavingServer();
  TempDir root_;
  TempDir tls_;
  std::string caFile_;
  Child* child_ = nullptr;
  int port_ = 0;
  int tlsPort_ = 0;
};

class Nginx {
 public:
  static Nginx& instance();
  const std::string& root() const { return root_; }
  std::string url(const std::string& path) const;

 private:
  Nginx();
  ~Nginx();
  TempDir dir_;
  std::string root_;
  Child* child_ = nullptr;
  int port_ = 0;
};

// Lower-case hex MD5, from OpenSSL's one-shot function: the reference for digests.
std::string md5Hex(const std::string& data);

// GET of a small answer through libcurl (for /stats and the like).
std::string httpGet(const std::string& url);

}  // namespace enginetest
