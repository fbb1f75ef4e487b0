#include "engine/RemoteProber.h"

#include <easylogging++.h>

#include "engine/CLibcurlTool.h"
#include "engine/HttpHeaders.h"

RemoteProber::RemoteProber(std::string address, TransferOptions options)
    : address_(std::move(address)), options_(std::move(options)) {}

int64_t RemoteProber::fail(DownloadFailure why) {
  failure_ = why;
  length_ = 0;
  ranges_ = RangeSupport::Unknown;
  etag_.clear();
  lastModified_.clear();
  validator_ = http_headers::Validator();
  return 0;
}

int64_t RemoteProber::probe() {
  failure_ = DownloadFailure::None;
  CLibcurlTool tool(options_, signals_);
  ProbeAnswer answer;
  bool rangedGet = false;
  for (int redirects = 0;; ++redirects) {
    rangedGet = false;
    CURLcode rc = tool.probe(address_, false, &answer);
    // Addresses signed for GET only (common on content-delivery networks) refuse HEAD as
    // forbidden or unknown; a ranged GET asks the same question.
    const long headStatus = answer.status;
    if (rc == CURLE_OK && (headStatus == 403 || headStatus == 404 || headStatus == 405 || headStatus == 501)) {
      LOG(INFO) << " HEAD refused with status " << answer.status << ", probing with a ranged GET";
      rangedGet = true;
      rc = tool.probe(address_, true, &answer);
    }
    if (answer.headerTooLong) {
      LOG(INFO) << " [Error]: " << "Probe answer header beyond " << CLibcurlTool::kProbeHeaderLimit << " bytes";
      return fail(DownloadFailure::NoLength);
    }
    // A secure connection that failed is a reason of its own, not a missing length.
    if (rc != CURLE_OK)
      return fail(tool.tlsFailure() != DownloadFailure::None ? tool.tlsFailure() : DownloadFailure::NoLength);
    if (answer.status < 300 || answer.status > 399 || answer.redirect.empty()) break;
    if (redirects == kMaxRedirects) {
      LOG(INFO) << " [Error]: " << "Too many redirects";
      return fail(DownloadFailure::NoLength);
    }
    const std::string to = http_headers::scheme(answer.redirect);
    if (to != "http" && to != "https") {
      LOG(INFO) << " [Error]: " << "Bad redirect " << answer.redirect;
      return fail(DownloadFailure::NoLength);
    }
    // A secure address never hands the download over to a plain one.
    if (http_headers::scheme(address_) == "https" && to == "http") {
      LOG(INFO) << " [Error]: " << "Redirect from https to http refused: " << answer.redirect;
      return fail(DownloadFailure::NoLength);
    }
    address_ = answer.redirect;
  }
  // The address that answered, as libcurl asked it.
  if (!answer.effectiveUrl.empty()) address_ = answer.effectiveUrl;
  // An error page's length is not the file's: taking it would send every worker after
  // ranges the server refuses, as fast as it refuses them.
  if (answer.status < 200 || answer.status > 299) {
    LOG(INFO) << " [Error]: " << "Probe answered status " << answer.status;
    return fail(DownloadFailure::ErrorStatus);
  }
  int64_t length = answer.rangeTotal >= 0 ? answer.rangeTotal : answer.length;
  if (length == 0) {
    // Said plainly: an empty file is no download, and no missing length either.
    LOG(INFO) << " Get Contentlength = 0";
    LOG(INFO) << " [Error]: " << "The file on the server is empty";
    return fail(DownloadFailure::EmptyFile);
  }
  if (length < 0) length = 0;
  LOG(INFO) << " Get Contentlength = " << length;
  if (length > options_.maxContentLength) {
    LOG(INFO) << " [Error]: " << "Content length " << length << " beyond the bound " << options_.maxContentLength;
    return fail(DownloadFailure::NoLength);
  }
  if (length == 0) return fail(DownloadFailure::NoLength);
  length_ = length;
  if (rangedGet) {
    ranges_ = answer.status == 206 ? RangeSupport::Yes : RangeSupport::No;
  } else if (http_headers::sameToken(answer.acceptRanges, "bytes")) {
    ranges_ = RangeSupport::Yes;
  } else if (http_headers::sameToken(answer.acceptRanges, "none")) {
    ranges_ = RangeSupport::No;
  } else {
    ranges_ = RangeSupport::Unknown;
  }
  etag_ = answer.etag;
  lastModified_ = answer.lastModified;
  validator_ = http_headers::Validator::of(etag_, lastModified_);
  return length;
}
