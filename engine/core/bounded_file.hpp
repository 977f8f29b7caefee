// Reads a whole file named from outside the program (the settings, a trust anchor, layouts, the save store)
// so that no such file can hang or exhaust it: the file is opened without blocking, taken only when it is
// a regular file, and read only up to a size limit. A FIFO, a device such as /dev/zero, a folder or a huge
// file gives a fault instead.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace engine {

/// Far above any settings file, layout, trust anchor or store this program reads.
inline constexpr std::size_t kMaxInputFileBytes = std::size_t{8} << 20;

/// Why a file could not be read. what() is the fault alone ("is not a regular file", "is larger than
/// 8388608 bytes", "cannot be opened: No such file or directory"), for the caller to put after the file's
/// name.
class FileReadError : public std::runtime_error {
 public:
  FileReadError(std::string fault, bool missing) : std::runtime_error(std::move(fault)), missing_(missing) {}
  /// Nothing is at the path.
  bool missing() const noexcept { return missing_; }

 private:
  bool missing_;
};

/// The file's whole content. Throws FileReadError when it cannot be opened, is not a regular file, holds
/// more than kMaxInputFileBytes or a read fails.
std::string read_bounded_file(const std::filesystem::path& path);

}  // namespace engine
