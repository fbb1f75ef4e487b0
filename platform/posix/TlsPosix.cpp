#include "platform/Tls.h"

#include <cstring>

#include <openssl/ssl.h>

namespace qv::platform {
namespace {

// OpenSSL's own choice, with AES-128-GCM moved to the front, as browsers order it: as safe,
// and cheaper to decrypt than AES-256 on the large bodies a download brings.
constexpr char kTls12Ciphers[] = "ECDHE+AESGCM+AES128:ALL:!COMPLEMENTOFDEFAULT:!eNULL";
constexpr char kTls13Suites[] = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
constexpr size_t kReadAheadBytes = 64 * 1024;  // four full records per socket read

CURLcode tuneContext(CURL*, void* context, void*) {
  auto* ctx = static_cast<SSL_CTX*>(context);
  // libcurl asks OpenSSL to free a connection's record buffers whenever they run empty,
  // which on a download is after every 16 KiB record: a free and a fresh allocation per
  // record. A download keeps its few connections busy, so the buffers stay.
  SSL_CTX_clear_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
#if defined(QV_CURL_SEES_BUFFERED_TLS)
  // One read from the socket brings several records instead of two reads (header, then
  // body) per 16 KiB record. Only with a libcurl that asks OpenSSL for records it holds but
  // has not decrypted yet: any other waits on a quiet socket for the answer's last records.
  SSL_CTX_set_read_ahead(ctx, 1);
  SSL_CTX_set_default_read_buffer_len(ctx, kReadAheadBytes);
#endif
  // Only the order changes; should OpenSSL refuse a list, its defaults stay.
  SSL_CTX_set_cipher_list(ctx, kTls12Ciphers);
  SSL_CTX_set_ciphersuites(ctx, kTls13Suites);
  return CURLE_OK;
}

bool curlSpeaksOpenSsl() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info && info->ssl_version && std::strncmp(info->ssl_version, "OpenSSL/", 8) == 0;
}

}  // namespace

CURLcode tuneTls(CURL* handle) {
  // The callback is handed the TLS library's own context: only OpenSSL's is understood here.
  static const bool openSsl = curlSpeaksOpenSsl();
  if (!openSsl) return CURLE_OK;
  return curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &tuneContext);
}

}  // namespace qv::platform
