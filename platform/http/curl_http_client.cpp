#include "platform/http/curl_http_client.hpp"


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/core/bounded_file.hpp"
#include "engine/core/log.hpp"
#include "platform/http/curl_library.hpp"

namespace platform {

namespace {

void init_curl_once() {
  static const CURLcode code = curl_library().global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl cannot be initialised: ") + curl_library().easy_strerror(code));
  }
}

/// The whole file, or the reason it could not be read.
bool read_file(const std::string& path, std::string& text, std::string& reason) {
  try {
    text = engine::read_bounded_file(path);
    return true;
  } catch (const engine::FileReadError& e) {
    reason = e.what();
    return false;
  }
}

/// A CA location curl was built with (CURLINFO_CAINFO: the bundle, CURLINFO_CAPATH: the directory), or ""
/// when it has none.
std::string builtin_ca_location(CURLINFO which) {
  CURL* easy = curl_library().easy_init();
  if (easy == nullptr) {
    return {};
  }
  char* path = nullptr;
  std::string result;
  if (curl_library().easy_getinfo(easy, which, &path) == CURLE_OK && path != nullptr) {
    result = path;
  }
  curl_library().easy_cleanup(easy);
  return result;
}

/// A name OpenSSL's directory lookup finds: eight hex digits of a subject hash, a dot and a sequence number.
bool is_hashed_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == 8 && name.size() > 9 &&
         std::all_of(name.begin(), name.begin() + 8, [](unsigned char c) { return std::isxdigit(c) != 0; }) &&
         std::all_of(name.begin() + 9, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

/// Whether `dir` holds at least one certificate under a hashed name; `reason` says why not otherwise.
bool is_hashed_directory(const std::string& dir, std::string& reason) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  if (error) {
    reason = error.message();
    return false;
  }
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (is_hashed_name(entries->path().filename().native())) {
      return true;
    }
  }
  reason = error ? error.message() : "no file named by a subject hash";
  return false;
}

/// The directory that stands for the system store: `configured`, or curl's built-in one when that is
/// empty, provided it is in hashed form; "" when a bundle has to stand in.
std::string hashed_system_dir(const std::string& configured) {
  const std::string dir = configured.empty() ? builtin_ca_location(CURLINFO_CAPATH) : configured;
  std::string reason;
  if (dir.empty() || is_hashed_directory(dir, reason)) {
    return dir;
  }
  const std::string line =
      "http: the CA directory \"" + dir + "\" is not in hashed form (" + reason + "); the system CA bundle stands in";
  // A directory the settings name is a fault of the run; curl's own may just be laid out another way.
  if (configured.empty()) {
    engine::log_line(line);
  } else {
    engine::log_warning(line);
  }
  return {};
}

/// The PEM text of a CA file; throws std::runtime_error naming the file when it cannot be read or holds
/// no certificate.
std::string read_ca_file(const std::string& path) {
  std::string text;
  std::string reason;
  if (!read_file(path, text, reason)) {
    throw std::runtime_error("CA file \"" + path + "\" cannot be read: " + reason);
  }
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    throw std::runtime_error("CA file \"" + path + "\" holds no PEM certificate");
  }
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, and the unsigned char parameters keep bytes
  // above 0x7F from reaching tolower as negative values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

bool has_scheme(std::string_view url, std::string_view scheme) {
  return url.size() >= scheme.size() && equals_ignoring_case(url.substr(0, scheme.size()), scheme);
}

/// Why a header cannot be sent as given, or "" when it can.
std::string header_fault(const std::string& name, const std::string& value) {
  // Spaces, control characters and colons would change how the header line is split into name and
  // value.
  const bool name_ok = !name.empty() && std::none_of(name.begin(), name.end(), [](unsigned char c) {
    return c <= ' ' || c == ':' || c == 0x7f;
  });
  if (!name_ok) {
    return "header name \"" + name + "\" is not a valid token";
  }
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it. A
  // line break in a value would start another header line.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return "header \"" + name + "\" holds a line break or NUL byte";
  }
  return {};
}

}  // namespace

struct CurlHttpClient::Transfer {
  Id id = 0;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  bool added = false;
  /// The POST body; curl reads it in place while the transfer runs.
  std::string body;
  std::string answer;
  std::size_t max_answer_bytes = 0;
  bool too_large = false;
  /// A redirect from an https answer to an http URL was met (the transfer was stopped there).
  bool downgraded = false;
  // Starts zeroed, so a NUL first byte means curl left no text and the generic description of the
  // code is used.
  char error[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (added) {
      curl_library().multi_remove_handle(multi, easy);
    }
    if (easy != nullptr) {
      curl_library().easy_cleanup(easy);
    }
    curl_library().slist_free_all(headers);
  }

  bool add_header(const std::string& line) {
    curl_slist* grown = curl_library().slist_append(headers, line.c_str());
    if (grown == nullptr) {
      return false;
    }
    headers = grown;
    return true;
  }

  // Sees every answer's header lines, redirects included: a redirect from https to http stops the transfer
  // before curl follows it, whichever scheme the request started on.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    constexpr std::string_view kLocation = "location:";
    if (line.size() < kLocation.size() || !equals_ignoring_case(line.substr(0, kLocation.size()), kLocation)) {
      return bytes;
    }
    line.remove_prefix(kLocation.size());
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    long status = 0;
    char* url = nullptr;
    curl_library().easy_getinfo(self.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_library().easy_getinfo(self.easy, CURLINFO_EFFECTIVE_URL, &url);
    if (status >= 300 && status < 400 && url != nullptr && has_scheme(url, "https://") && has_scheme(line, "http://")) {
      self.downgraded = true;
      return 0;
    }
    return bytes;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    long status = 0;
    curl_library().easy_getinfo(self.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300) {
      return bytes;  // a redirect's or an error's body is never passed on, so it is not kept either
    }
    if (bytes > self.max_answer_bytes - self.answer.size()) {
      self.too_large = true;
      return CURL_WRITEFUNC_ERROR;
    }
    self.answer.append(data, bytes);
    return bytes;
  }
};

void CurlHttpClient::MultiDeleter::operator()(void* multi) const { curl_library().multi_cleanup(multi); }

CurlHttpClient::CurlHttpClient(CurlHttpSettings settings) : settings_(std::move(settings)) {
  init_curl_once();
  std::string extra;
  if (!settings_.ca_file.empty()) {
    extra = read_ca_file(settings_.ca_file);
    extra += '\n';
  }
  extra += settings_.ca_pem;
  if (settings_.system_ca_file.empty()) {
    system_dir_ = hashed_system_dir(settings_.system_ca_dir);
  }
  if (!system_dir_.empty()) {
    trust_blob_ = std::move(extra);
  } else if (!extra.empty()) {
    // The blob takes the place of curl's bundle, so the system bundle goes into it ahead of the extras.
    const std::string system_path =
        settings_.system_ca_file.empty() ? builtin_ca_location(CURLINFO_CAINFO) : settings_.system_ca_file;
    std::string reason;
    if (!system_path.empty() && !read_file(system_path, trust_blob_, reason)) {
      trust_blob_.clear();
      engine::log_warning("http: the system CA bundle \"" + system_path + "\" cannot be read (" + reason +
                       "); trusting only " +
                       (settings_.ca_file.empty() ? std::string("the run's own anchors") : "\"" + settings_.ca_file + "\""));
    }
    trust_blob_ += '\n';
    trust_blob_ += extra;
  }
  multi_.reset(curl_library().multi_init());
  if (!multi_) {
    throw std::runtime_error("libcurl cannot create a transfer group");
  }
}

void CurlHttpClient::check_ca_file(const std::string& ca_file) {
  if (!ca_file.empty()) {
    read_ca_file(ca_file);
  }
}

CurlHttpClient::~CurlHttpClient() {
  transfers_.clear();  // every easy handle leaves the group before the group goes
}

engine::HttpClient::Id CurlHttpClient::start(engine::HttpRequest request) {
  const Id id = next_id_++;
  if (request.url.find('\0') != std::string::npos) {
    fail_later(id, "URL holds a NUL byte");
    return id;
  }
  for (const auto& [name, value] : request.headers) {
    if (std::string fault = header_fault(name, value); !fault.empty()) {
      fail_later(id, std::move(fault));
      return id;
    }
  }

  auto transfer = std::make_unique<Transfer>();
  Transfer& t = *transfer;
  t.id = id;
  t.multi = multi_.get();
  t.body = std::move(request.body);
  t.max_answer_bytes = settings_.max_answer_bytes;
  t.easy = curl_library().easy_init();
  if (t.easy == nullptr) {
    fail_later(id, "libcurl cannot create a transfer");
    return id;
  }

  bool caller_sets_expect = false;
  bool caller_sets_content_type = false;
  for (const auto& [name, value] : request.headers) {
    caller_sets_expect = caller_sets_expect || equals_ignoring_case(name, "Expect");
    caller_sets_content_type = caller_sets_content_type || equals_ignoring_case(name, "Content-Type");
    // curl reads "Name:" as "drop this header" and "Name;" as "send it empty".
    if (!t.add_header(value.empty() ? name + ";" : name + ": " + value)) {
      fail_later(id, "out of memory for the request headers");
      return id;
    }
  }
  const bool post = request.method == engine::HttpRequest::Method::post;
  if ((post && !caller_sets_expect && !t.add_header("Expect:")) ||
      (post && !caller_sets_content_type && !t.add_header("Content-Type:"))) {
    fail_later(id, "out of memory for the request headers");
    return id;
  }

  CURL* e = t.easy;
  CURLcode code = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) {
      code = curl_library().easy_setopt(e, option, value);
    }
  };
  set(CURLOPT_ERRORBUFFER, t.error);
  set(CURLOPT_PRIVATE, &t);
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_REDIR_PROTOCOLS_STR, has_scheme(request.url, "https://") ? "https" : "http,https");
  set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  set(CURLOPT_WRITEDATA, &t);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_timeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings_.stall_timeout.count()));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!system_dir_.empty()) {
    // The directory stands for curl's default bundle, which would otherwise be parsed whole for every new
    // connection beside it.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, system_dir_.c_str());
  }
  if (!trust_blob_.empty()) {
    curl_blob blob{trust_blob_.data(), trust_blob_.size(), CURL_BLOB_NOCOPY};
    set(CURLOPT_CAINFO_BLOB, &blob);
  } else if (!settings_.system_ca_file.empty()) {
    set(CURLOPT_CAINFO, settings_.system_ca_file.c_str());
  }
  if (post) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    set(CURLOPT_POSTFIELDS, t.body.data());
  }
  if (t.headers != nullptr) {
    set(CURLOPT_HTTPHEADER, t.headers);
  }
  if (code != CURLE_OK) {
    fail_later(id, t.error[0] != '\0' ? std::string(t.error) : std::string(curl_library().easy_strerror(code)));
    return id;
  }

  if (const CURLMcode added = curl_library().multi_add_handle(multi_.get(), e); added != CURLM_OK) {
    fail_later(id, curl_library().multi_strerror(added));
    return id;
  }
  t.added = true;
  transfers_.emplace(id, std::move(transfer));
  return id;
}

// An id is either among the running transfers or the early failures, so both are searched; an
// unknown id changes nothing. A cancelled request gets no completion from later polls.
void CurlHttpClient::cancel(Id id) {
  transfers_.erase(id);
  std::erase_if(early_failures_, [id](const Completion& c) { return c.id == id; });
}

void CurlHttpClient::poll(std::vector<Completion>& out) {
  for (auto& failure : early_failures_) {
    out.push_back(std::move(failure));
  }
  early_failures_.clear();
  if (transfers_.empty()) {
    return;
  }

  int running = 0;
  if (const CURLMcode code = curl_library().multi_perform(multi_.get(), &running); code != CURLM_OK) {
    engine::log_warning(std::string("http: driving the transfers failed: ") + curl_library().multi_strerror(code));
  }
  int left = 0;
  while (CURLMsg* message = curl_library().multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) {
      continue;
    }
    Transfer* t = nullptr;
    curl_library().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
    const CURLcode code = message->data.result;
    engine::HttpResult result;
    if (t->downgraded) {
      result = {true, "redirect from https to http refused"};
    } else if (t->too_large) {
      result = {true, "answer larger than " + std::to_string(settings_.max_answer_bytes) + " bytes"};
    } else if (code != CURLE_OK) {
      result = {true, t->error[0] != '\0' ? std::string(t->error) : std::string(curl_library().easy_strerror(code))};
    } else {
      long status = 0;
      curl_library().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      result = status >= 300 ? engine::HttpResult{true, "HTTP " + std::to_string(status)}
                             : engine::HttpResult{false, std::move(t->answer)};
    }
    out.push_back({t->id, std::move(result)});
    transfers_.erase(t->id);
  }
}

void CurlHttpClient::wait(std::chrono::milliseconds limit, int fd, bool for_writing) {
  if (!early_failures_.empty()) {
    return;
  }
  curl_waitfd extra{fd, static_cast<short>(CURL_WAIT_POLLIN | (for_writing ? CURL_WAIT_POLLOUT : 0)), 0};
  const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, 1 << 30));
  if (const CURLMcode code = curl_library().multi_poll(multi_.get(), &extra, 1, ms, nullptr); code != CURLM_OK) {
    engine::log_warning(std::string("http: waiting for the transfers failed: ") + curl_library().multi_strerror(code));
  }
}

// Counts undelivered early failures too, so a caller that polls only while busy still receives
// them.
bool CurlHttpClient::busy() const { return !transfers_.empty() || !early_failures_.empty(); }

void CurlHttpClient::fail_later(Id id, std::string description) {
  early_failures_.push_back({id, {true, std::move(description)}});
}

}  // namespace platform
