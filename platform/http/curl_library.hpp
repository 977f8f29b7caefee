// libcurl's entry points, loaded into the process when the first HTTP client is made rather than by the
// process's start: libcurl and the two dozen libraries it brings (TLS, compression, name lookup) cost
// several milliseconds before main and about 9 MiB once a handshake has run. The program makes its clients
// only in its HTTP worker (http_worker.hpp), so they never enter the program's own process; tests and
// benchmarks make them directly. Loaded once and kept for the life of the process.
#pragma once

#include <curl/curl.h>

namespace platform {

/// The libcurl functions the HTTP client calls, by libcurl's names without the "curl_" prefix.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_strerror) multi_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

/// Keeps GnuTLS from initialising itself as libcurl's dependencies load: it comes in only for libcurl's
/// RTMP support, which the client never uses (it takes http and https, over OpenSSL), and its set-up at
/// load (random pool, system priorities, PKCS #11 modules) holds about 1 MiB for nothing. Sets
/// GNUTLS_NO_IMPLICIT_INIT for this process only, unless the environment names it already. Call it
/// before any thread starts.
void keep_gnutls_from_initialising();

/// Loads libcurl on first use. Throws std::runtime_error naming the library and the loader's fault when it
/// cannot be loaded or lacks one of the functions (every later call throws the same).
const CurlLibrary& curl_library();

}  // namespace platform
