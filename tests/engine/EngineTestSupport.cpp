/*
 * Provides helpers for the engine tests: a temporary folder removed with its contents, file and
 * random-data helpers, capture of easylogging++ messages, a spawned child process with optional
 * stdout pipe, and two process-wide servers started on first use and shut down at exit. Logging is
 * reconfigured once so messages reach only the dispatch callback, which appends to whichever
 * LogCapture is alive. The Python test server reports its ports on its first stdout line, while
 * nginx is polled until its port accepts connections. Server queries are plain curl GETs through
 * httpGet.
 */
#include "EngineTestSupport.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <curl/curl.h>
#include <openssl/md5.h>
#include <easylogging++.h>

#include "platform/CurlHandles.h"

INITIALIZE_EASYLOGGINGPP

extern char** environ;

namespace enginetest {
namespace {

std::mutex g_logMutex;
// Buffer of the live LogCapture, or null when none exists; read and written only under g_logMutex.
std::vector<std::string>* g_lines = nullptr;

class Dispatch : public el::LogDispatchCallback {
 protected:
  // Runs for each dispatched message; messages logged while no capture is alive are dropped.
  void handle(const el::LogDispatchData* data) override {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_lines) g_lines->push_back(data->logMessage()->message());
  }
};

// Quiet log: lines go to the capture only.
struct LogSetUp {
  LogSetUp() {
    el::Configurations conf;
    conf.setToDefault();
    conf.set(el::Level::Global, el::ConfigurationType::ToStandardOutput, "false");
    conf.set(el::Level::Global, el::ConfigurationType::ToFile, "false");
    el::Loggers::reconfigureLogger("default", conf);
    el::Helpers::installLogDispatchCallback<Dispatch>("engine-test-capture");
  }
};

// The function-local static runs the setup once, on the first TempDir or LogCapture, and C++11
// makes that initialisation thread-safe.
void ensureLogSetUp() { static LogSetUp once; }

void removeTree(const std::string& path) {
  // Runs rm as a child process; false means its output is not piped back.
  Child rm({"/bin/rm", "-rf", path}, false);
  rm.wait();
}

// Binding to port 0 lets the kernel pick an unused loopback port, read back with getsockname. The
// socket is closed before returning, so another process can take the port before nginx binds it,
// which is why the Nginx constructor retries.
int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// True when a TCP connect to loopback succeeds, that is, when something is listening on the port.
bool answers(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// libcurl write callback: appends size*count bytes to the std::string given as WRITEDATA and
// returns that count, since any other return makes curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string sourceFile(const std::string& rel) { return std::string(QV_SOURCE_DIR) + "/" + rel; }

}  // namespace

TempDir::TempDir() {
  ensureLogSetUp();
  // mkdtemp replaces the six X characters in place, so the template must be a writable array.
  char templ[] = "/tmp/qv-engine-test-XXXXXX";
  if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() { removeTree(path_); }

std::string randomBytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  // The same seed and size always give the same bytes, so tests can regenerate expected content;
  // each byte is the low 8 bits of one generator output.
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // Reads the whole file; a file that cannot be opened yields an empty string.
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

void setModifiedTime(const std::string& path, int64_t seconds) {
  struct timespec times[2] = {};
  // Sets both access and modification time to the given seconds since the epoch; tv_nsec stays
  // zero from the initialiser.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat " + path);
}

LogCapture::LogCapture() {
  ensureLogSetUp();
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_lines = new std::vector<std::string>();
}

LogCapture::~LogCapture() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  delete g_lines;
  g_lines = nullptr;
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(g_logMutex);
  // Returns a copy so callers can scan the lines without holding the lock.
  return g_lines ? *g_lines : std::vector<std::string>();
}

bool LogCapture::contains(const std::string& text) const { return count(text) > 0; }

// Counts lines that contain text, not occurrences: a line holding it twice counts once.
size_t LogCapture::count(const std::string& text) const {
  size_t n = 0;
  for (const auto& l : lines())
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

// posix_spawn does no PATH search, so argv[0] must be a full path. With captureStdout the child's
// stdout becomes the pipe's write end and its copy of the read end is closed.
Child::Child(const std::vector<std::string>& argv, bool captureStdout) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (captureStdout) {
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  }
  const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (captureStdout) {
    // The parent closes its write end so readLine sees end of file once the child closes its
    // stdout.
    close(fds[1]);
    out_ = fds[0];
  }
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Child::~Child() {
  // A status below zero marks a child not yet reaped, so a running child is killed and reaped
  // before the object goes.
  if (status_ < 0 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (out_ >= 0) close(out_);
}

std::string Child::readLine() {
  std::string line;
  char c;
  while (read(out_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void Child::kill(int signal) { ::kill(pid_, signal); }

int Child::wait() {
  // Cached after the first reap, since waitpid on an already reaped pid fails.
  if (status_ >= 0) return status_;
  int st = 0;
  while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  // The exit code for a normal exit, else 128 plus the signal number as shells report it; SIGKILL
  // (9) gives 137.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return status_;
}

namespace {
MisbehavingServer* g_server = nullptr;
Nginx* g_nginx = nullptr;
}  // namespace

// Heap objects ended at exit: the server process first, then its folder.
MisbehavingServer& MisbehavingServer::instance() {
  if (!g_server) {
    g_server = new MisbehavingServer();
    std::atexit([] { delete g_server; });
  }
  return *g_server;
}

MisbehavingServer::~MisbehavingServer() { delete child_; }

MisbehavingServer::MisbehavingServer() {
  child_ = new Child({"/usr/bin/python3", sourceFile("tests/servers/misbehaving_http.py"), "--root", root_.path(),
                      "--tls", tls_.path()});
  const std::string line = child_->readLine();
  // The first stdout line must start with "PORT "; for "PORT 41000 TLSPORT 41001", atoi stops at
  // the space, giving port_ 41000 and tlsPort_ 41001.
  if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("test server did not start: " + line);
  port_ = std::atoi(line.c_str() + 5);
  const size_t tls = line.find("TLSPORT ");
  if (tls != std::string::npos) tlsPort_ = std::atoi(line.c_str() + tls + 8);
  caFile_ = tls_.file("cert.pem");
}

std::string MisbehavingServer::url(const std::string& pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

std::string MisbehavingServer::tlsUrl(const std::string& pathAndQuery) const {
  return tlsUrlNamed("127.0.0.1", pathAndQuery);
}

std::string MisbehavingServer::tlsUrlNamed(const std::string& host, const std::string& pathAndQuery) const {
  return "https://" + host + ":" + std::to_string(tlsPort_) + pathAndQuery;
}

namespace {
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}
}  // namespace

std::vector<std::string> MisbehavingServer::agents() const { return lines(httpGet(url("/agents"))); }
std::vector<std::string> MisbehavingServer::ranges() const { return lines(httpGet(url("/ranges"))); }
std::vector<std::string> MisbehavingServer::ifRanges() const { return lines(httpGet(url("/ifranges"))); }
std::vector<std::string> MisbehavingServer::encodings() const { return lines(httpGet(url("/encodings"))); }
std::vector<std::string> MisbehavingServer::paths() const { return lines(httpGet(url("/paths"))); }
std::vector<std::string> MisbehavingServer::ciphers() const { return lines(httpGet(url("/ciphers"))); }

std::map<std::string, int64_t> MisbehavingServer::stats() const {
  // A flat reading of the small JSON object the server sends.
  const std::string text = httpGet(url("/stats"));
  std::map<std::string, int64_t> out;
  std::string prefix;
  size_t i = 0;
  // Each quoted string is taken as a key and the number after its colon and spaces as its value. A
  // key followed by '{' opens a nested object, after which keys other than the five top-level
  // counters get a "status:" prefix; {"requests": 3, "status": {"200": 2}} gives requests=3 and
  // status:200=2.
  while ((i = text.find('"', i)) != std::string::npos) {
    const size_t end = text.find('"', i + 1);
    const std::string key = text.substr(i + 1, end - i - 1);
    size_t j = end + 1;
    while (j < text.size() && (text[j] == ':' || text[j] == ' ')) ++j;
    if (j < text.size() && text[j] == '{') {
      prefix = "status:";
      i = j;
      continue;
    }
    out[(key == "requests" || key == "gets" || key == "heads" || key == "ranged_gets" || key == "body_bytes") ? key
                                                                                                            : prefix + key] =
        std::atoll(text.c_str() + j);
    i = j;
  }
  return out;
}

// The response body is ignored; the request is made for its effect on the server.
void MisbehavingServer::reset() const { httpGet(url("/reset")); }

Nginx& Nginx::instance() {
  if (!g_nginx) {
    g_nginx = new Nginx();
    std::atexit([] { delete g_nginx; });
  }
  return *g_nginx;
}

Nginx::~Nginx() {
  // SIGQUIT asks nginx for a graceful shutdown; waiting reaps it before its Child is deleted.
  child_->kill(SIGQUIT);
  child_->wait();
  delete child_;
}

Nginx::Nginx() {
  root_ = dir_.file("root");
  chmod(dir_.path().c_str(), 0755);  // nginx's workers run as another user
  mkdir(root_.c_str(), 0755);
  mkdir(dir_.file("tmp").c_str(), 0755);
  // Up to five attempts, each on a fresh port from freePort, stopping once a started nginx
  // answers.
  for (int attempt = 0; attempt < 5 && !child_; ++attempt) {
    port_ = freePort();
    const std::string d = dir_.path();
    std::ostringstream conf;
    // Every path nginx writes (pid, error log, temp folders) lies inside the test folder, so no
    // system locations are touched.
    conf << "worker_processes 1;\npid " << d << "/nginx.pid;\nerror_log " << d << "/error.log warn;\n"
         << "events { worker_connections 256; }\n"
         << "http { access_log off; sendfile on; default_type application/octet-stream;\n"
         << "  client_body_temp_path " << d << "/tmp/b; proxy_temp_path " << d << "/tmp/p;\n"
         << "  fastcgi_temp_path " << d << "/tmp/f; uwsgi_temp_path " << d << "/tmp/u; scgi_temp_path " << d
         << "/tmp/s;\n"
         << "  server { listen 127.0.0.1:" << port_ << "; root " << root_ << "; } }\n";
    writeFile(d + "/nginx.conf", conf.str());
    // "daemon off;" keeps nginx in the foreground, so the spawned pid stays the master that
    // SIGQUIT and wait act on.
    auto* c = new Child({"/usr/sbin/nginx", "-e", d + "/error.log", "-p", d + "/", "-c", d + "/nginx.conf", "-g",
                         "daemon off;"},
                        false);
    // Polls up to 100 times at 20 ms, about two seconds, for the port to accept connections.
    for (int i = 0; i < 100 && !answers(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (answers(port_)) {
      child_ = c;
    } else {
      // Deleting the Child kills and reaps the unresponsive process, since it was never waited on.
      delete c;
    }
  }
  if (!child_) throw std::runtime_error("nginx did not start: " + readFile(dir_.file("error.log")));
}

std::string Nginx::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string md5Hex(const std::string& data) {
  unsigned char d[MD5_DIGEST_LENGTH];
  MD5(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  char hex[33];
  // Each of the 16 digest bytes becomes two lowercase hex digits; snprintf writes a NUL after each
  // pair, so the last one ends the 32-character string.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}

std::string httpGet(const std::string& url) {
  std::string out;
  const qv::curl::Easy handle(curl_easy_init());
  CURL* h = handle.get();
  // On init failure an empty string is returned; the result of curl_easy_perform is not checked,
  // so a failed transfer returns whatever body arrived.
  if (!h) return out;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
  // NOSIGNAL stops libcurl from using signals, which matters when tests run transfers on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_perform(h);
  return out;
}

}  // namespace enginetest
