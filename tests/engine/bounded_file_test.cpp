// Files named from outside are read without blocking, only when regular, and only up to the size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/core/bounded_file.hpp"

namespace {

namespace fs = std::filesystem;

// Each row makes one file and either reads it whole or expects the exact fault text. The limit
// itself is still allowed; one byte more is refused.
TEST(BoundedFile, ReadsRegularFilesUpToTheLimitAndRefusesEverythingElse) {
  std::string pattern = (fs::temp_directory_path() / "vpnui-bounded-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so `pattern` names the real folder only
  // after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const auto sized = [&dir](const char* name, std::size_t size) {
    const fs::path file = dir / name;
    std::ofstream(file).close();
    fs::resize_file(file, size);  // sparse: no real bytes written
    return file;
  };

  struct Row {
    const char* name;
    // Called inside the loop, so each file comes into being just before it is read.
    std::function<fs::path()> make;
    std::string fault;  // empty: read
    bool missing = false;
  };
  const std::vector<Row> rows = {
      {"a regular file", [&] { std::ofstream(dir / "a.json") << "{\"a\":1}"; return dir / "a.json"; }, ""},
      {"an empty file", [&] { return sized("empty", 0); }, ""},
      {"exactly the limit", [&] { return sized("full", engine::kMaxInputFileBytes); }, ""},
      {"one byte over the limit", [&] { return sized("over", engine::kMaxInputFileBytes + 1); },
       "is larger than 8388608 bytes"},
      {"nothing there", [&] { return dir / "missing"; }, "cannot be opened: No such file or directory", true},
      {"a folder", [&] { return dir; }, "is not a regular file"},
      {"a FIFO no one writes to", [&] {
         // Opening a FIFO for reading normally blocks until a writer comes, and none does here: a
         // blocking open would hang the test.
         EXPECT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
         return dir / "fifo";
       }, "is not a regular file"},
      {"an endless device", [] { return fs::path("/dev/zero"); }, "is not a regular file"},
  };
  for (const Row& row : rows) {
    const fs::path file = row.make();
    try {
      const std::string text = engine::read_bounded_file(file);
      // Reached only when the read succeeded, so a row that names a fault fails here.
      EXPECT_EQ(row.fault, "") << row.name << " was read";
      EXPECT_EQ(text.size(), fs::file_size(file)) << row.name;
    } catch (const engine::FileReadError& e) {
      EXPECT_EQ(std::string(e.what()), row.fault) << row.name;
      // Only the absent file counts as missing; the other refusals concern something that exists.
      EXPECT_EQ(e.missing(), row.missing) << row.name;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
