/*
 * Keeps the save values in one JSON file that is read at construction and rewritten whole by
 * persist. The constructor makes the dir, clears a leftover temporary file and then loads; a file
 * that cannot be read or parsed is renamed aside, so that a later write does not replace it.
 * persist works in a fixed order: write the temporary file, flush it, close it, rename it over the
 * store file, flush the dir. Faults of the dir and the files end as log lines, and persist also
 * reports them by returning false.
 */
#include "platform/store/file_save_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include <simdjson.h>

#include "engine/core/bounded_file.hpp"
#include "engine/core/log.hpp"
#include "engine/json/json_writer.hpp"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFormat = "vpnui-store";
constexpr std::int64_t kVersion = 1;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// Creates `dir` and its missing parents with mode 0700 (the XDG rule for data dirs).
std::optional<std::string> make_dirs(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) {
    return std::nullopt;
  }
  const fs::path parent = dir.parent_path();
  // The root dir is its own parent and a single relative name has an empty one; both end the
  // recursion.
  if (!parent.empty() && parent != dir) {
    if (auto fault = make_dirs(parent)) {
      return fault;
    }
  }
  // EEXIST is accepted because another process may have made the dir since the check above. It
  // also occurs for "a/b/", whose parent "a/b" has just been created. The check that follows
  // catches a plain file of that name.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return quoted(dir) + ": " + errno_text(errno);
  }
  if (!fs::is_directory(dir, ec)) {
    return quoted(dir) + ": " + errno_text(ENOTDIR);
  }
  return std::nullopt;
}

// Owns one descriptor, with a negative value meaning none. Copying is disabled so that two objects
// never close the same number. close() puts -1 in fd_ before the result is known, so the
// destructor does not close again even after a failed close.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  /// Closes now and reports whether the close succeeded (a failed close can mean lost data).
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// Has three outcomes: missing set, fault set, or neither, in which case text holds the file. A
// missing file is not a fault, since a first start has none.
struct FileText {
  bool missing = false;
  std::string text;
  std::optional<std::string> fault;
};

FileText read_file(const fs::path& path) {
  FileText result;
  try {
    result.text = engine::read_bounded_file(path);
  } catch (const engine::FileReadError& e) {
    result.missing = e.missing();
    if (!result.missing) {
      result.fault = e.what();
    }
  }
  return result;
}

// Reads the text of a store file into `out`; the fault names what is wrong, for the log.
std::optional<std::string> parse_store(std::string_view text, std::map<std::string, engine::SaveValue>& out) {
  // The elements and string views below point into the parser's memory, so it must live until the
  // values are copied out.
  simdjson::dom::parser parser;
  // simdjson reads a little past the end of its input, so the text is copied into a buffer with
  // spare room.
  const simdjson::padded_string padded(text);
  simdjson::dom::element root;
  if (const auto error = parser.parse(padded).get(root)) {
    return std::string("is not JSON (") + simdjson::error_message(error) + ")";
  }
  simdjson::dom::object object;
  std::string_view format;
  // A simdjson error converts to true, so the chain stops at the first step that fails and format
  // is compared only once it has been read.
  if (root.get_object().get(object) || object["format"].get_string().get(format) || format != kFormat) {
    return "is not a vpnui store (no \"format\":\"vpnui-store\")";
  }
  std::int64_t version = 0;
  if (object["version"].get_int64().get(version) || version != kVersion) {
    return "has an unsupported version (expected \"version\":1)";
  }
  simdjson::dom::object values;
  if (object["values"].get_object().get(values)) {
    return "has no \"values\" object";
  }
  // Filled separately and moved into `out` at the end, so a fault halfway through leaves `out`
  // unchanged.
  std::map<std::string, engine::SaveValue> read;
  for (const auto member : values) {
    const std::string key(member.key);
    // simdjson keeps repeated keys, and emplace would silently keep the first value, so a repeat
    // is reported as a fault.
    if (read.count(key) != 0) {
      return "holds the key \"" + key + "\" twice";
    }
    bool flag = false;
    if (member.value.get_bool().get(flag) == simdjson::SUCCESS) {
      read.emplace(key, flag);
      continue;
    }
    std::int64_t number = 0;
    // 2147483647 is accepted, while 2147483648 is out of range and 1.0 is not an integer to
    // simdjson; both end at the fault below.
    if (member.value.get_int64().get(number) == simdjson::SUCCESS &&
        number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max()) {
      read.emplace(key, static_cast<std::int32_t>(number));
      continue;
    }
    return "holds a value for \"" + key + "\" that is neither a 32-bit integer nor a boolean";
  }
  out = std::move(read);
  return std::nullopt;
}

// The map is sorted by key, so equal values produce the same text.
std::string store_text(const std::map<std::string, engine::SaveValue>& values) {
  engine::JsonWriter writer;
  writer.begin_object().key("format").value(kFormat).key("version").value(kVersion).key("values").begin_object();
  for (const auto& [key, value] : values) {
    writer.key(key);
    std::visit([&writer](auto v) { writer.value(v); }, value);
  }
  writer.end_object().end_object();
  return writer.take() + "\n";
}

// A single write may take part of the text: if 60 of 100 bytes go out, the loop continues with the
// other 40. EINTR means that nothing was written, so the same bytes are tried again.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

// file_ and temp_ are built from dir_, so dir_ must stay declared before them. The parameter has
// been moved from by then and must not be used in their place.
FileSaveStore::FileSaveStore(fs::path dir)
    : dir_(std::move(dir)), file_(dir_ / kFileName), temp_(dir_ / kTempFileName) {
  if (auto fault = make_dirs(dir_)) {
    engine::log_warning("save store: cannot create the data dir " + quoted(dir_) + ": " + *fault +
                     "; values are kept in memory only");
    return;
  }
  remove_leftover_temp();
  load();
}

void FileSaveStore::remove_leftover_temp() {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as present
  // and is removed.
  if (!fs::exists(fs::symlink_status(temp_, ec))) {
    return;
  }
  if (fs::remove(temp_, ec)) {
    engine::log_line("save store: removed " + quoted(temp_) + " left by an interrupted write");
  } else {
    engine::log_warning("save store: cannot remove " + quoted(temp_) + " left by an interrupted write: " + ec.message());
  }
}

void FileSaveStore::load() {
  const FileText file = read_file(file_);
  if (file.missing) {
    return;
  }
  std::optional<std::string> fault = file.fault;
  if (!fault) {
    // parse_store changes values_ only on success, so after a fault the store keeps its starting
    // values.
    fault = parse_store(file.text, values_);
  }
  if (fault) {
    set_aside(*fault);
  }
}

void FileSaveStore::set_aside(const std::string& fault) {
  std::error_code ec;
  fs::path aside;
  // With numbers 1 and 2 taken, the file becomes number 3. The search for a free name matters
  // because rename would replace an existing file.
  for (int n = 1;; ++n) {
    aside = dir_ / (kSetAsidePrefix + std::to_string(n));
    if (!fs::exists(fs::symlink_status(aside, ec))) {
      break;
    }
  }
  const std::string head = "save store: " + quoted(file_) + " " + fault;
  if (::rename(file_.c_str(), aside.c_str()) != 0) {
    engine::log_warning(head + "; cannot move it aside to " + quoted(aside) + ": " + errno_text(errno) +
                     "; defaults apply");
    return;
  }
  engine::log_warning(head + "; moved aside to " + quoted(aside) + "; defaults apply");
}

bool FileSaveStore::persist(const std::map<std::string, engine::SaveValue>& values) {
  const auto fail = [this](const std::string& step, int error) {
    engine::log_warning("save store: cannot write " + quoted(file_) + ": " + step + ": " + errno_text(error) +
                     "; the value is kept in memory only");
    return false;
  };
  const std::string text = store_text(values);
  // The store is this user's own: no one else may read it, whatever the umask.
  Fd fd(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    return fail("create " + quoted(temp_), errno);
  }
  const auto fail_and_remove = [&](const std::string& step) {
    // Saved first because unlink may overwrite errno, and the log must name the step that failed.
    const int error = errno;
    ::unlink(temp_.c_str());
    return fail(step, error);
  };
  if (!write_all(fd.get(), text)) {
    return fail_and_remove("write " + quoted(temp_));
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the store's name
  // on an incomplete file.
  if (::fsync(fd.get()) != 0) {
    return fail_and_remove("flush " + quoted(temp_));
  }
  if (!fd.close()) {
    return fail_and_remove("close " + quoted(temp_));
  }
  if (::rename(temp_.c_str(), file_.c_str()) != 0) {
    return fail_and_remove("rename " + quoted(temp_));
  }
  // The rename is durable only once the dir itself is flushed.
  Fd dir_fd(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new file is already in place here, so nothing is unlinked and the log has its own wording,
  // though the caller still gets false.
  if (dir_fd.get() < 0 || ::fsync(dir_fd.get()) != 0) {
    engine::log_warning("save store: wrote " + quoted(file_) + " but cannot flush the data dir: " + errno_text(errno) +
                     "; the write may not survive a crash");
    return false;
  }
  return true;
}

}  // namespace platform
