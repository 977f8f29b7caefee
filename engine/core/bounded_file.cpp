/*
 * Opens the path, checks the open descriptor and then reads it in 16 KiB pieces into one string.
 * Type and size are taken from the descriptor, not the path, so they describe the very file that
 * is read. Each fault leaves as a FileReadError, and the descriptor's owner closes it on every way
 * out.
 */
#include "engine/core/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace engine {
namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  // A copy would close the same descriptor twice.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string read_bounded_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) {
    // Saved at once, since building the text may change errno. Only ENOENT counts as missing; a
    // refused permission does not.
    const int error = errno;
    throw FileReadError("cannot be opened: " + errno_text(error), error == ENOENT);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    throw FileReadError("cannot be read: " + errno_text(errno), false);
  }
  if (!S_ISREG(info.st_mode)) {
    throw FileReadError("is not a regular file", false);
  }
  const std::string too_large = "is larger than " + std::to_string(kMaxInputFileBytes) + " bytes";
  if (static_cast<std::size_t>(info.st_size) > kMaxInputFileBytes) {
    throw FileReadError(too_large, false);
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[16384];
  // The size is checked again while reading, since the file may grow after the fstat.
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      throw FileReadError("cannot be read: " + errno_text(errno), false);
    }
    if (got == 0) {
      return text;
    }
    // Subtracting from the limit cannot wrap, because text never grows past it. A file of exactly
    // the limit passes: the next read gives 0.
    if (static_cast<std::size_t>(got) > kMaxInputFileBytes - text.size()) {
      throw FileReadError(too_large, false);
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace engine
