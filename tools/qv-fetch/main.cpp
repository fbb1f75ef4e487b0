// qv-fetch [--workers N] [--max-workers N] [--mirror URL]... [--md5 HEX] [--version V] [--cacert FILE] URL OUTPUT
//
// Downloads URL into OUTPUT with the installer's engine (resuming from OUTPUT.xml, which goes
// once the file is complete; logging to OUTPUT.log), also from each mirror that serves the
// same file as URL, and, with --md5, checks the digest (record OUTPUT.db).
// Exit status: 0 complete; 1-4 engine results -1..-4; 5 digest mismatch; 6 the output cannot
// be written (disk full, file too large for its file system, other write error); 64 usage error.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <easylogging++.h>

#include "engine/DownLoadImpl.h"
#include "ProgressBar.h"
#include "platform/File.h"
#include "platform/Utf8.h"

#ifdef _WIN32
#include <io.h>
#define QV_ISATTY(f) _isatty(_fileno(f))
#else
#include <csignal>
#include <unistd.h>
#define QV_ISATTY(f) isatty(fileno(f))
#endif

INITIALIZE_EASYLOGGINGPP

namespace {

// These are the exit statuses besides the engine's 1 to 4, which run derives by negating the
// engine result.
constexpr int kExitUsage = 64;
constexpr int kExitDigest = 5;
constexpr int kExitWrite = 6;

// Defaults apply when an option is absent; url and output come from the two positional arguments.
struct Options {
  int workers = 10;
  int maxWorkers = 32;
  std::string md5;
  std::string version;
  std::string caFile;
  std::vector<std::string> mirrors;
  std::string url;
  std::string output;
};

int usage(const char* why) {
  std::fprintf(stderr, "qv-fetch: %s\n", why);
  std::fprintf(stderr, "usage: qv-fetch [--workers N] [--max-workers N] [--mirror URL]... [--md5 HEX] [--version V] [--cacert FILE] URL OUTPUT\n");
  return kExitUsage;
}

// Accepts exactly 32 hex digits of either case; parse lowers them afterwards, so the digest handed
// to the engine is always lowercase.
bool isHexDigest(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Returns 0 when the arguments are good, else the usage exit status (message printed).
int parse(const std::vector<std::string>& args, Options* o) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so in "--md5 --workers"
    // the text "--workers" is taken as the value. Returns false when the option is the last
    // argument.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    if (a == "--workers") {
      std::string v;
      if (!value(&v)) return usage("--workers needs a number");
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      // strtol must consume the whole text: "8x" leaves end at 'x' and is refused, as are "" and
      // any number outside 1 to 64, including overflowing ones.
      if (v.empty() || *end != '\0' || n < 1 || n > 64) return usage("--workers must be 1 to 64");
      o->workers = static_cast<int>(n);
    } else if (a == "--max-workers") {
      std::string v;
      if (!value(&v)) return usage("--max-workers needs a number");
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 1 || n > 64) return usage("--max-workers must be 1 to 64");
      o->maxWorkers = static_cast<int>(n);
    } else if (a == "--mirror") {
      std::string v;
      if (!value(&v)) return usage("--mirror needs an address");
      o->mirrors.push_back(v);
    } else if (a == "--md5") {
      if (!value(&o->md5)) return usage("--md5 needs a digest");
      if (!isHexDigest(o->md5)) return usage("--md5 must be 32 hexadecimal digits");
      for (char& c : o->md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (a == "--version") {
      if (!value(&o->version)) return usage("--version needs a text");
    } else if (a == "--cacert") {
      if (!value(&o->caFile)) return usage("--cacert needs a file");
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      return usage(("unknown option " + a).c_str());
    } else {
      positional.push_back(a);
    }
  }
  // Exactly two positionals are needed, URL then OUTPUT. A repeated option overwrites its earlier
  // value, except --mirror, which accumulates.
  if (positional.size() != 2) return usage("URL and OUTPUT are required");
  o->url = positional[0];
  o->output = positional[1];
  return 0;
}

// Sends every log level to OUTPUT.log and not to standard output, so log lines do not land among
// the progress output.
void setUpLog(const std::string& output) {
  el::Configurations conf;
  conf.setToDefault();
  conf.set(el::Level::Global, el::ConfigurationType::ToStandardOutput, "false");
  conf.set(el::Level::Global, el::ConfigurationType::ToFile, "true");
  conf.set(el::Level::Global, el::ConfigurationType::Filename, output + ".log");
  el::Loggers::reconfigureLogger("default", conf);
}

// These three failures get exit status 6 and a disk-specific message instead of describe().
bool isWriteFailure(DownloadFailure failure) {
  return failure == DownloadFailure::DiskFull || failure == DownloadFailure::FileTooLarge ||
         failure == DownloadFailure::WriteError;
}

// Names the folder whose disk refused, the reason with the system's code, and what is kept.
std::string describeWriteFailure(const CDownLoadImpl& impl, const std::string& output) {
  const std::string folder = qv::platform::folderOf(output);
  const uint32_t code = impl.lastSystemError();
  const std::string why = code != 0 ? " (error " + std::to_string(code) + ": " + qv::platform::systemErrorText(code) + ")" : "";
  std::string text;
  switch (impl.lastFailure()) {
    case DownloadFailure::DiskFull:
      // When the engine recorded no system error but did record the bytes needed, the shortfall
      // itself is reported, e.g. "5000 bytes still to write, 1200 free", and this message returns
      // without the note about kept bytes.
      if (code == 0 && impl.lastBytesNeeded() >= 0) {
        return "not enough space on the disk of " + folder + ": " + std::to_string(impl.lastBytesNeeded()) +
               " bytes still to write, " + std::to_string(impl.lastBytesFree()) + " free";
      }
      text = "the disk of " + folder + " is full" + why;
      break;
    case DownloadFailure::FileTooLarge:
      text = "the file system of " + folder + " cannot hold a file this large" + why;
      break;
    default:
      text = "cannot write to " + output + why;
      break;
  }
  return text + "; the bytes written are kept, a later run resumes";
}

// Maps the engine's result, and for -1 its recorded failure, to the message printed before exiting
// with -result. Any -1 failure not listed reads as missing data.
std::string describe(int result, DownloadFailure failure) {
  switch (result) {
    case -1:
      switch (failure) {
        case DownloadFailure::NoLength: return "download failed: the server gave no usable length";
        case DownloadFailure::ErrorStatus: return "download failed: the server answered with an error status";
        case DownloadFailure::CannotOpenFile: return "download failed: the output file cannot be written";
        case DownloadFailure::RangeRefused: return "download failed: the server does not answer byte ranges";
        case DownloadFailure::Stopped: return "download stopped";
        case DownloadFailure::EmptyFile: return "download failed: the file on the server is empty (0 bytes)";
        case DownloadFailure::CertificateUntrusted:
          return "download failed: the server's certificate is not trusted (give its issuer with --cacert)";
        case DownloadFailure::CertificateNameMismatch:
          return "download failed: the server's certificate is for another host name";
        case DownloadFailure::TlsHandshake: return "download failed: no secure connection (TLS handshake failed)";
        case DownloadFailure::FileChanged:
          return "download failed: the file on the server changed while it was fetched";
        case DownloadFailure::EncodedAnswer: return "download failed: the server sends the file encoded, not as it is";
        default: return "download failed: data is missing";
      }
    case -2: return "no internet connection";
    case -3: return "no new data for 30 seconds";
    case -4: return "too many requests on a content-delivery address";
    default: return "unexpected result";
  }
}

int run(const std::vector<std::string>& args) {
  Options o;
  // A nonzero rc is already 64, with the message printed by usage.
  if (const int rc = parse(args, &o)) return rc;
  setUpLog(o.output);
#ifndef _WIN32
  // A file-size limit (ulimit -f) then fails the write with EFBIG instead of killing us.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // Once, before any thread makes a handle.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "qv-fetch: libcurl could not be initialised\n");
    return 1;
  }
  // This local guard runs curl_global_cleanup on every return after a successful init. Because it
  // is declared before impl, it runs after impl is destroyed.
  struct CurlCleanup {
    ~CurlCleanup() { curl_global_cleanup(); }
  } cleanup;

  // The bar redraws only when stderr is a terminal; with stderr redirected it stays silent.
  const bool live = QV_ISATTY(stderr);
  ProgressBar bar(stderr, live);
  DownloadSettings settings;
  settings.workers = o.workers;
  settings.maxWorkers = o.maxWorkers;
  settings.caFile = o.caFile;
  // A complete file has nothing to resume: its task file goes, so a later run fetches it
  // anew and a digest mismatch is never called complete again.
  settings.keepTaskFileWhenComplete = false;
  // The first argument is passed as null; the bar is handed over as the receiver of the engine's
  // progress reports.
  CDownLoadImpl impl(nullptr, &bar, settings);
  std::vector<std::wstring> mirrors;
  // Mirror addresses are converted from UTF-8 to wide text, the form the engine takes.
  for (const std::string& m : o.mirrors) mirrors.push_back(qv::platform::fromUtf8(m));
  impl.setMirrors(std::move(mirrors));

  const auto started = std::chrono::steady_clock::now();
  // A result of 1 means complete; every other value is handled as a failure below.
  const int result = impl.SuperDownloadFile(qv::platform::fromUtf8(o.url), qv::platform::fromUtf8(o.output), L"");
  // Ends the live line before any message, so the final message starts on its own line.
  bar.finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (result != 1) {
    // Write failures are checked first, whatever the result number, and take precedence over
    // describe().
    if (isWriteFailure(impl.lastFailure())) {
      std::fprintf(stderr, "qv-fetch: %s: download failed: %s\n", o.output.c_str(),
                   describeWriteFailure(impl, o.output).c_str());
      return kExitWrite;
    }
    std::fprintf(stderr, "qv-fetch: %s: %s\n", o.output.c_str(), describe(result, impl.lastFailure()).c_str());
    // Turns engine results -1 to -4 into exit statuses 1 to 4.
    return -result;
  }
  if (!o.md5.empty()) {
    // checkMD5 returns 1 for a match and 0 for a mismatch. Any other value means no digest was
    // computed, and that also exits with 5.
    const int check = impl.checkMD5(qv::platform::fromUtf8(o.output), qv::platform::fromUtf8(o.md5), L"",
                                    qv::platform::fromUtf8(o.version));
    if (check == 0) {
      std::fprintf(stderr, "qv-fetch: %s: MD5 digest does not match %s; the next run downloads it anew\n",
                   o.output.c_str(), o.md5.c_str());
      return kExitDigest;
    }
    if (check != 1) {
      std::fprintf(stderr, "qv-fetch: %s: MD5 digest could not be computed (error %d)\n", o.output.c_str(), check);
      return kExitDigest;
    }
  }
  std::fprintf(stderr, "qv-fetch: %s: complete in %.2f s%s\n", o.output.c_str(), seconds,
               o.md5.empty() ? "" : ", MD5 matches");
  return 0;
}

}  // namespace

#ifdef _WIN32
// On Windows the wide arguments are converted to UTF-8, so run and the parser work on one kind of
// string; fromUtf8 converts them back for the engine.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(qv::platform::toUtf8(argv[i]));
  return run(args);
}
#else
// Elsewhere the arguments are taken as they come, skipping the program name.
int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
