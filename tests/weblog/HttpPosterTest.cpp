// The POST connection and the proxy rules: a post goes through the proxy its proxy function
// names (the tests' forwarding proxy, which alone knows the collector's name), directly when
// the function says so whatever the environment names, and by libcurl's own choice without one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "HttpPoster.h"
#include "platform/CurlHandles.h"

// Passed to posix_spawn, so the proxy process inherits this process's environment.
extern char** environ;

namespace {

// The forwarding proxy of tests/servers, on a port of its own choosing.
class ForwardProxy {
 public:
  // Starts the proxy with a "name=address" resolve rule, then blocks until the proxy writes "PORT
  // n" on its stdout.
  explicit ForwardProxy(const std::string& resolve) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto stdout gives the child a write end without close-on-exec. The child also closes
    // its copy of the read end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string script = QV_SOURCE_DIR "/tests/servers/forward_proxy.py";
    std::vector<std::string> args = {"/usr/bin/python3", script, "--resolve", resolve};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so the read loop sees end of file if the proxy dies before
    // printing a full line, instead of waiting forever.
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      throw std::runtime_error("cannot start the proxy");
    }
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    // rfind at position 0 is a prefix test. Anything else the proxy printed goes into the error
    // text.
    if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("the proxy did not start: " + line);
    // Skips the five characters of "PORT " and parses the number after them.
    port_ = std::atoi(line.c_str() + 5);
  }
  ~ForwardProxy() {
    // SIGTERM, then waitpid, so the proxy is stopped and reaped before the next test starts
    // another.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // How many requests the proxy has passed on.
  int forwarded() const {
    std::string text;
    // curl_easy_init can return null, and then the count is reported as -1.
    const qv::curl::Easy handle(curl_easy_init());
    CURL* h = handle.get();
    if (!h) return -1;
    const std::string url = "http://" + address() + "/count";
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // An empty proxy makes libcurl connect directly. Without it, the http_proxy set by some tests
    // would send this count query through the proxy itself.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // The unary plus turns the captureless lambda into a plain function pointer, which the
    // variadic curl_easy_setopt needs.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
      static_cast<std::string*>(out)->append(d, s * n);
      return s * n;
    });
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &text);
    const CURLcode rc = curl_easy_perform(h);
    // -1 marks a failed query, so it can never match an expected count.
    return rc == CURLE_OK ? std::atoi(text.c_str()) : -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A collector on 127.0.0.1 that answers every request 200 and keeps the bodies it got.
class Collector {
 public:
  Collector() {
    // The port is left at zero, so the kernel picks a free one. getsockname then reads it back
    // into port_.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      throw std::runtime_error("cannot listen");
    port_ = ntohs(a.sin_port);
    // The thread starts only after port_ and the listener are set up.
    thread_ = std::thread([this] { serve(); });
  }
  ~Collector() {
    // Shutting the listener makes accept4 fail, so serve returns and join cannot hang. The
    // descriptor is closed only after the thread is gone.
    shutdown(listener_, SHUT_RDWR);  // ends the accept
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  std::vector<std::string> bodies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
  }

 private:
  void serve() {
    for (;;) {
      const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // Returning here is the only way the serving thread ends.
      if (c < 0) return;
      std::string in;
      char buf[4096];
      size_t end = std::string::npos;
      ssize_t n = 0;
      // Reads until the blank line that ends the headers. If the peer closes first, nothing is
      // recorded and no answer is sent.
      while (end == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0) {
        in.append(buf, static_cast<size_t>(n));
        end = in.find("\r\n\r\n");
      }
      if (end != std::string::npos) {
        std::string lower = in.substr(0, end);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Headers are searched in lower case, so any capitalisation of Content-Length is found.
        // The 15 skipped characters are "content-length:", and strtoul skips the spaces after it.
        const size_t at = lower.find("content-length:");
        const size_t length = at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 15, nullptr, 10);
        while (in.size() - end - 4 < length && (n = recv(c, buf, sizeof buf, 0)) > 0) in.append(buf, static_cast<size_t>(n));
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // Everything after the blank line is kept as the body. For "v=1&t=event" the loop above
          // waits until 11 bytes have arrived.
          bodies_.push_back(in.substr(end + 4));
        }
        // "Connection: close" tells the client not to reuse this socket, because it is closed
        // right after the answer.
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        // MSG_NOSIGNAL keeps a client that already hung up from raising SIGPIPE in the test
        // process.
        send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
      }
      close(c);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  // Guards bodies_, which the serving thread appends to while a test reads it.
  mutable std::mutex mutex_;
  std::vector<std::string> bodies_;
};

// Sets an environment variable for the life of the object.
class EnvironmentVariable {
 public:
  // Overwrites any existing value. Only the pointer to the name is kept, so the name must outlive
  // the object.
  EnvironmentVariable(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~EnvironmentVariable() { unsetenv(name_); }

 private:
  const char* name_;
};

// The collector's name is known to the proxy alone.
constexpr char kCollectorName[] = "collector.krovlin.test";

class HttpPosterProxyTest : public ::testing::Test {
 protected:
  // The name resolves only through the proxy's resolve rule, so this URL reaches the collector
  // only by way of the proxy.
  std::string namedUrl() const { return "http://" + std::string(kCollectorName) + ":" + std::to_string(collector_.port()) + "/collect"; }
  std::string addressUrl() const { return "http://127.0.0.1:" + std::to_string(collector_.port()) + "/collect"; }
  Collector collector_;
  // Declared after collector_, so the proxy is stopped before the collector it forwards to.
  ForwardProxy proxy_{std::string(kCollectorName) + "=127.0.0.1"};
};

TEST_F(HttpPosterProxyTest, PostGoesThroughTheProxyTheFunctionNames) {
  std::vector<std::string> asked;
  weblog::HttpPoster::Options options;
  options.proxyFor = [&](const std::string& url) {
    asked.push_back(url);
    return proxy_.address();
  };
  weblog::HttpPoster poster(nullptr, options);
  ASSERT_TRUE(poster.ready());
  EXPECT_EQ(poster.post(namedUrl(), "", "v=1&t=event"), CURLE_OK);
  EXPECT_EQ(poster.status(), 200);
  EXPECT_EQ(poster.answer(), "ok");
  // The proxy function is asked exactly once, with the full URL of the post.
  EXPECT_EQ(asked, std::vector<std::string>{namedUrl()});
  EXPECT_EQ(proxy_.forwarded(), 1);
  EXPECT_EQ(collector_.bodies(), std::vector<std::string>{"v=1&t=event"});
}

TEST_F(HttpPosterProxyTest, EmptyAnswerIsDirectWhateverTheEnvironmentNames) {
  // http_proxy names the forwarding proxy, but the function's empty answer must still send the
  // post directly.
  EnvironmentVariable environment("http_proxy", "http://" + proxy_.address());
  weblog::HttpPoster::Options options;
  options.proxyFor = [](const std::string&) { return std::string(); };
  weblog::HttpPoster poster(nullptr, options);
  EXPECT_EQ(poster.post(addressUrl(), "", "direct"), CURLE_OK);
  EXPECT_EQ(poster.status(), 200);
  // Only the proxy knows this name: directly it is not reached at all.
  EXPECT_NE(poster.post(namedUrl(), "", "lost"), CURLE_OK);
  EXPECT_EQ(proxy_.forwarded(), 0);
  EXPECT_EQ(collector_.bodies(), std::vector<std::string>{"direct"});
}

TEST_F(HttpPosterProxyTest, WithoutAFunctionTheEnvironmentsProxyStands) {
  EnvironmentVariable environment("http_proxy", "http://" + proxy_.address());
  // Without a proxy function, libcurl's own handling of http_proxy decides the route, and the post
  // goes through the proxy.
  weblog::HttpPoster poster(nullptr);
  EXPECT_EQ(poster.post(namedUrl(), "", "by environment"), CURLE_OK);
  EXPECT_EQ(proxy_.forwarded(), 1);
  EXPECT_EQ(collector_.bodies(), std::vector<std::string>{"by environment"});
}

// One connection serves posts that go different ways, each by its own answer.
TEST_F(HttpPosterProxyTest, EachPostAsksAgain) {
  weblog::HttpPoster::Options options;
  options.proxyFor = [&](const std::string& url) { return url == namedUrl() ? proxy_.address() : std::string(); };
  weblog::HttpPoster poster(nullptr, options);
  EXPECT_EQ(poster.post(namedUrl(), "", "one"), CURLE_OK);
  EXPECT_EQ(poster.post(addressUrl(), "", "two"), CURLE_OK);
  EXPECT_EQ(poster.post(namedUrl(), "", "three"), CURLE_OK);
  // Only the first and third posts go through the proxy. All three bodies arrive, in order.
  EXPECT_EQ(proxy_.forwarded(), 2);
  EXPECT_EQ(collector_.bodies(), (std::vector<std::string>{"one", "two", "three"}));
}

}  // namespace
