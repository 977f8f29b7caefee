/*
 * Opens libcurl at run time and fills a table of function pointers through which the client makes
 * its curl calls. The first call of curl_library runs load, which binds each entry by name and
 * throws at the first one absent, so a caller gets a complete table or none. The GnuTLS switch has
 * to be set before that first call, because GnuTLS reads it while it is being loaded.
 */
#include "platform/http/curl_library.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/process/child_environment.hpp"

namespace platform {
namespace {

// libcurl's ABI has kept this name since 2006; the build's headers are of the same major version.
constexpr const char* kLibrary = "libcurl.so.4";

// F is deduced from the table's member, so the cast gives each symbol the type curl's header
// declares for it.
template <class F>
void bind(void* library, F& entry, const char* name) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  if (entry == nullptr) {
    throw std::runtime_error(std::string("the HTTP library ") + kLibrary + " lacks " + name);
  }
}

constexpr const char* kGnutlsNoInit = "GNUTLS_NO_IMPLICIT_INIT";

CurlLibrary load() {
  // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load and not a
  // later transfer. RTLD_LOCAL keeps them out of the lookups of libraries loaded afterwards.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror may return null, and appending a null pointer to a string is undefined, hence the
    // fallback word.
    const char* why = dlerror();
    throw std::runtime_error(std::string("cannot load the HTTP library ") + kLibrary + ": " + (why ? why : "unknown"));
  }
  CurlLibrary curl;
  bind(library, curl.global_init, "curl_global_init");
  bind(library, curl.easy_init, "curl_easy_init");
  bind(library, curl.easy_cleanup, "curl_easy_cleanup");
  bind(library, curl.easy_setopt, "curl_easy_setopt");
  bind(library, curl.easy_getinfo, "curl_easy_getinfo");
  bind(library, curl.easy_strerror, "curl_easy_strerror");
  bind(library, curl.multi_init, "curl_multi_init");
  bind(library, curl.multi_cleanup, "curl_multi_cleanup");
  bind(library, curl.multi_add_handle, "curl_multi_add_handle");
  bind(library, curl.multi_remove_handle, "curl_multi_remove_handle");
  bind(library, curl.multi_perform, "curl_multi_perform");
  bind(library, curl.multi_poll, "curl_multi_poll");
  bind(library, curl.multi_info_read, "curl_multi_info_read");
  bind(library, curl.multi_strerror, "curl_multi_strerror");
  bind(library, curl.slist_append, "curl_slist_append");
  bind(library, curl.slist_free_all, "curl_slist_free_all");
  return curl;
}

}  // namespace

void keep_gnutls_from_initialising() {
  // A variable that is present but empty also counts as set and is left alone.
  if (std::getenv(kGnutlsNoInit) == nullptr) {
    set_for_this_process(kGnutlsNoInit, "1");
  }
}

const CurlLibrary& curl_library() {
  // A throwing initialiser is tried again on the next call, which then throws the same fault.
  static const CurlLibrary curl = load();
  return curl;
}

}  // namespace platform
