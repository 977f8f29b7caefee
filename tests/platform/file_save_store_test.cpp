/*
 * Runs the file-backed store against real files in a temporary dir, from ordinary saving to
 * damaged files, unreadable files and failing writes. A typical test prepares the dir, opens a
 * store on it, and then looks at the values, the files left behind and the log, often opening a
 * second store to see what reached the disk. The log is shared by the whole process: it is emptied
 * before each fixture test, and a test has to take the save-store lines it provokes, or the
 * teardown reports them. The last tests check how the data dir is chosen from the environment.
 */
#include "platform/store/file_save_store.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/bounded_file.hpp"
#include "engine/core/log.hpp"
#include "platform/store/data_dir.hpp"

namespace {

namespace fs = std::filesystem;
using platform::FileSaveStore;

// Has no newline at the end, unlike what the store writes itself, so a file still equal to this
// text has not been rewritten. The 3 differs from the values and fallbacks that tests use beside
// it.
constexpr const char* kGoodStore = R"({"format":"vpnui-store","version":1,"values":{"Term":true,"VpnSelect":3}})";

// A file that cannot be opened reads as empty text, not as an error.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held but creates no dirs, so the parent has to exist already.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Each test gets its own temp dir; the log lines a test expects are taken by it, and any other save-store
// line left in the log fails the test.
class FileSaveStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() puts the final name into this buffer in place of the X's, so the buffer must be
    // writable and is taken as the path afterwards.
    std::string pattern = (fs::temp_directory_path() / "vpnui-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Drops lines left by earlier tests, which the teardown would otherwise blame on this one.
    engine::Log::instance().take();
  }

  void TearDown() override {
    std::vector<std::string> unexpected;
    for (auto& line : engine::Log::instance().take()) {
      if (line.rfind("save store:", 0) == 0) {
        unexpected.push_back(std::move(line));
      }
    }
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(unexpected.empty()) << "unexpected log line: " << unexpected.front();
    // Tests take write permission from dirs; give it back so that everything can be removed.
    std::error_code ec;
    // The top dir comes first, because without read permission the iterator below could not open
    // it.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // The iterator enters a dir only when it is advanced, so the permission given here is in
      // place by then. Links are left out because changing permissions follows them, possibly to
      // something outside the temporary dir.
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, ec);
      }
    }
    fs::remove_all(dir_, ec);
    EXPECT_FALSE(ec) << "cannot remove " << dir_ << ": " << ec.message();
  }

  /// The save-store lines written since the last call.
  static std::vector<std::string> take_log() {
    std::vector<std::string> lines;
    for (auto& line : engine::Log::instance().take()) {
      if (line.rfind("save store:", 0) == 0) {
        lines.push_back(std::move(line));
      }
    }
    return lines;
  }

  /// Makes every new file in `dir` fail to be created: by the dir's mode where that binds this process,
  /// else (root ignores modes) by a directory standing where the store's temporary file goes.
  static void block_writes(const fs::path& dir) {
    // Reading and entering stay allowed, so files already in the dir can still be opened and
    // compared.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path probe = dir / "probe";
    // O_EXCL makes success mean that a new file was really created, which is the very thing the
    // mode should prevent.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      return;
    }
    ::close(fd);
    fs::remove(probe);
    fs::permissions(dir, fs::perms::owner_all);
    // The dir inside makes the obstacle non-empty, so that neither opening it for writing nor a
    // plain remove gets past it.
    fs::create_directories(dir / FileSaveStore::kTempFileName / "occupied");
  }

  fs::path dir_;
};

TEST_F(FileSaveStoreTest, ValuesSurviveIntoTheNextInstance) {
  {
    FileSaveStore store(dir_);
    store.set_int("VpnSelect", 5);
    // Goes back to 0 on purpose: a zero is a stored value and must not be taken for a missing one
    // when it is read with the fallback 9 below.
    store.set_int("VpnSelect", 0);
    store.set_bool("Term", true);
    // Read while the store is still open, so each set has to reach the file by itself and not wait
    // for the destructor. The keys stand in sorted order, Term first, though it was set last.
    EXPECT_EQ(read_text(dir_ / FileSaveStore::kFileName),
              "{\"format\":\"vpnui-store\",\"version\":1,\"values\":{\"Term\":true,\"VpnSelect\":0}}\n");
    store.set_int("lowest", INT32_MIN);
    store.set_int("highest", INT32_MAX);
    store.set_bool("off", false);
    // Quotes, a backslash, a line break and a two-byte UTF-8 character, so the key survives only
    // if it is escaped on writing and restored on reading.
    store.set_int("a \"quoted\" \\ key\n\xC3\xA9", -1);
  }
  FileSaveStore again(dir_);
  EXPECT_EQ(again.get_int("VpnSelect", 9), 0);
  EXPECT_TRUE(again.get_bool("Term"));
  EXPECT_EQ(again.get_int("lowest"), INT32_MIN);
  EXPECT_EQ(again.get_int("highest"), INT32_MAX);
  EXPECT_FALSE(again.get_bool("off", true));
  EXPECT_EQ(again.get_int("a \"quoted\" \\ key\n\xC3\xA9"), -1);
  // Seven sets, six keys: VpnSelect was set twice.
  EXPECT_EQ(again.values().size(), 6u);
  EXPECT_FALSE(fs::exists(dir_ / FileSaveStore::kTempFileName));
  EXPECT_TRUE(take_log().empty());
}

TEST_F(FileSaveStoreTest, MissingDataDirIsCreatedPrivate) {
  // Two levels are missing, so creating the last one alone would not do.
  const fs::path dir = dir_ / "share" / "vpnui";
  {
    FileSaveStore store(dir);
    EXPECT_TRUE(store.values().empty());
    store.set_bool("Term", true);
  }
  ASSERT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(FileSaveStore(dir).get_bool("Term"));
  EXPECT_TRUE(take_log().empty());
}

TEST_F(FileSaveStoreTest, TheStoreFileIsPrivateWhateverTheUmaskAndTheDirsMode) {
  // A data dir that already exists keeps its mode; the file in it is still the user's alone.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // With a umask of 0 nothing is held back, so the file gets exactly the mode the store asks for.
  // The mask belongs to the whole process and is put back before the checks, which may end the
  // test early.
  const mode_t old_mask = ::umask(0);
  {
    FileSaveStore store(dir_);
    store.set_bool("Term", true);
  }
  ::umask(old_mask);
  EXPECT_EQ(fs::status(dir_ / FileSaveStore::kFileName).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileSaveStoreTest, MissingFileIsAnEmptyStoreWithoutComplaint) {
  FileSaveStore store(dir_);
  EXPECT_TRUE(store.values().empty());
  EXPECT_FALSE(store.get_bool("Term"));
  // Opening alone writes nothing; the file appears with the first set.
  EXPECT_FALSE(fs::exists(store.file_path()));
  EXPECT_TRUE(take_log().empty());
}

TEST_F(FileSaveStoreTest, LeftoverTemporaryFileIsRemovedAndTheStoreFileWins) {
  struct Row {
    const char* name;
    bool store_file;
  };
  for (const Row& row : {Row{"beside a store file", true}, Row{"alone", false}}) {
    SCOPED_TRACE(row.name);
    const fs::path dir = dir_ / (row.store_file ? "with" : "without");
    fs::create_directories(dir);
    if (row.store_file) {
      write_text(dir / FileSaveStore::kFileName, kGoodStore);
    }
    // Cut off before its closing braces, as an interrupted write would leave it. Its 9 must not
    // appear: the store gives 3 from the store file, or the fallback -1 when there is none.
    write_text(dir / FileSaveStore::kTempFileName, R"({"format":"vpnui-store","version":1,"values":{"VpnSelect":9)");

    FileSaveStore store(dir);
    EXPECT_EQ(store.get_int("VpnSelect", -1), row.store_file ? 3 : -1);
    EXPECT_FALSE(fs::exists(dir / FileSaveStore::kTempFileName));
    if (row.store_file) {
      // Unchanged to the last byte, so removing the leftover did not cause a new save.
      EXPECT_EQ(read_text(dir / FileSaveStore::kFileName), kGoodStore);
    }
    const auto lines = take_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find((dir / FileSaveStore::kTempFileName).string()), std::string::npos) << lines[0];
  }
}

TEST_F(FileSaveStoreTest, FileThatIsNotOurStoreIsMovedAsideAndDefaultsApply) {
  struct Row {
    const char* name;
    std::string content;
    const char* fault;
  };
  // Each row pairs a content with a piece of the log line it must cause. The garbage row gives its
  // length, 18, because it contains zero bytes at which a plain literal would end. The two range
  // rows lie just one beyond what 32 bits hold, and 2048.0 is refused for its form although its
  // value is whole.
  const Row rows[] = {
      {"truncated", R"({"format":"vpnui-store","version":1,"values":{"VpnSelect":0,"Te)", "is not JSON"},
      {"empty", "", "is not JSON"},
      {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), "is not JSON"},
      {"another JSON object", R"({"theme":"dark","values":{"VpnSelect":1}})", "is not a vpnui store"},
      {"a JSON array", "[1,2,3]", "is not a vpnui store"},
      {"a format that is not a text", R"({"format":1,"version":1,"values":{}})", "is not a vpnui store"},
      {"a newer version", R"({"format":"vpnui-store","version":2,"values":{"VpnSelect":1}})", "version"},
      {"no values", R"({"format":"vpnui-store","version":1})", "\"values\""},
      {"values as an array", R"({"format":"vpnui-store","version":1,"values":[1]})", "\"values\""},
      {"a string value", R"({"format":"vpnui-store","version":1,"values":{"Term":true,"VpnSelect":"0"}})",
       "\"VpnSelect\""},
      {"a fraction", R"({"format":"vpnui-store","version":1,"values":{"VpnSelect":2048.0}})", "\"VpnSelect\""},
      {"above 32 bits", R"({"format":"vpnui-store","version":1,"values":{"VpnSelect":2147483648}})", "\"VpnSelect\""},
      {"below 32 bits", R"({"format":"vpnui-store","version":1,"values":{"VpnSelect":-2147483649}})",
       "\"VpnSelect\""},
      {"a null value", R"({"format":"vpnui-store","version":1,"values":{"Term":null}})", "\"Term\""},
      {"an object value", R"({"format":"vpnui-store","version":1,"values":{"Term":{}}})", "\"Term\""},
      {"a key twice", R"({"format":"vpnui-store","version":1,"values":{"Term":true,"Term":false}})", "twice"},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A dir for each row, so that the number of the file moved aside starts at 1 again.
    const fs::path dir = dir_ / std::to_string(index++);
    fs::create_directories(dir);
    const fs::path file = dir / FileSaveStore::kFileName;
    const fs::path aside = dir / (std::string(FileSaveStore::kSetAsidePrefix) + "1");
    write_text(file, row.content);

    FileSaveStore store(dir);
    EXPECT_TRUE(store.values().empty());
    // No row holds a 7, so this can only be the fallback.
    EXPECT_EQ(store.get_int("VpnSelect", 7), 7);
    // One bad member rejects the whole file: the row with a string value also has a valid
    // "Term":true, and that must not come through either.
    EXPECT_FALSE(store.get_bool("Term"));
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(fs::is_regular_file(aside));
    EXPECT_EQ(read_text(aside), row.content);
    const auto lines = take_log();
    ASSERT_EQ(lines.size(), 1u);
    // The single line has to name the file, what is wrong with it and where it went, so that a
    // user can find the old content.
    EXPECT_NE(lines[0].find(file.string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(row.fault), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(aside.string()), std::string::npos) << lines[0];

    // The store must be usable straight away, and saving must leave the file that was moved aside
    // alone.
    store.set_bool("Term", true);
    EXPECT_TRUE(FileSaveStore(dir).get_bool("Term"));
    EXPECT_EQ(read_text(aside), row.content);
    EXPECT_TRUE(take_log().empty());
  }
}

TEST_F(FileSaveStoreTest, SecondBadFileIsMovedAsideBesideTheFirst) {
  const fs::path file = dir_ / FileSaveStore::kFileName;
  write_text(file, "first");
  // The braces matter: with round brackets this statement would declare a variable named dir_
  // instead of opening a store on the dir.
  FileSaveStore{dir_};
  write_text(file, "second");
  FileSaveStore{dir_};
  EXPECT_EQ(read_text(dir_ / (std::string(FileSaveStore::kSetAsidePrefix) + "1")), "first");
  EXPECT_EQ(read_text(dir_ / (std::string(FileSaveStore::kSetAsidePrefix) + "2")), "second");
  EXPECT_EQ(take_log().size(), 2u);
}

TEST_F(FileSaveStoreTest, StoreFileThatCannotBeReadIsMovedAside) {
  struct Row {
    const char* name;
    const char* fault;
    /// Puts the unreadable thing at `file`; false when this process cannot be kept from reading it.
    bool (*make)(const fs::path& file);
  };
  const Row rows[] = {
      {"a directory", "is not a regular file",
       [](const fs::path& file) { return fs::create_directories(file / "inside"); }},
      // Opening a pipe for reading waits for a writer; the store must refuse it without waiting.
      {"a pipe", "is not a regular file", [](const fs::path& file) { return ::mkfifo(file.c_str(), 0600) == 0; }},
      {"a file larger than any store", "is larger than",
       [](const fs::path& file) {
         write_text(file, kGoodStore);
         // One byte over the limit. The file is extended without its content being written, so
         // this costs little time.
         fs::resize_file(file, engine::kMaxInputFileBytes + 1);
         return true;
       }},
      {"a file without read permission", "cannot be opened",
       [](const fs::path& file) {
         write_text(file, kGoodStore);
         fs::permissions(file, fs::perms::none);
         // Permissions do not bind root, so the row counts only if this process really fails to
         // open the file.
         return !std::ifstream(file).is_open();
       }},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = dir_ / std::to_string(index++);
    fs::create_directories(dir);
    const fs::path file = dir / FileSaveStore::kFileName;
    if (!row.make(file)) {
      std::cout << "row \"" << row.name << "\" not run: this process reads every file\n";
      continue;
    }

    FileSaveStore store(dir);
    EXPECT_TRUE(store.values().empty());
    // Looks at the dir entry itself without opening it, which works for the pipe and the file
    // without permissions too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / (std::string(FileSaveStore::kSetAsidePrefix) + "1"))));
    const auto lines = take_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(row.fault), std::string::npos) << lines[0];
  }
}

TEST_F(FileSaveStoreTest, FailedWriteKeepsTheValueInMemoryAndTheOldFile) {
  struct Row {
    const char* name;
    void (*break_dir)(const fs::path& dir);
  };
  const Row rows[] = {
      {"unwritable dir", [](const fs::path& dir) { block_writes(dir); }},
      {"dir replaced by a file", [](const fs::path& dir) {
         fs::remove_all(dir);
         write_text(dir, "not a dir");
       }},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = dir_ / std::to_string(index++);
    // The store creates the dir itself and saves once, so there is an old file to lose when the
    // dir is broken.
    FileSaveStore store(dir);
    store.set_int("VpnSelect", 4);
    const std::string before = read_text(store.file_path());
    row.break_dir(dir);

    store.set_int("VpnSelect", 8);
    EXPECT_EQ(store.get_int("VpnSelect"), 8);
    const auto lines = take_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot write \"" + store.file_path().string() + "\""), std::string::npos) << lines[0];
    // In the second row the dir and the old file are gone, so there is nothing to compare.
    if (fs::is_directory(dir)) {
      EXPECT_EQ(read_text(store.file_path()), before);
    }
  }
}

TEST_F(FileSaveStoreTest, DataDirThatCannotBeCreatedLeavesAWorkingMemoryStore) {
  write_text(dir_ / "plain", "a file where a dir should be");
  // A plain file in the middle of the path defeats the creation of the dir whatever the
  // permissions, for root as well.
  FileSaveStore store(dir_ / "plain" / "vpnui");
  store.set_bool("Term", true);
  EXPECT_TRUE(store.get_bool("Term"));
  const auto lines = take_log();
  // One line from opening the store and one from the set; the constructor does not throw, and the
  // value is kept in memory.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("cannot create the data dir"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("cannot write"), std::string::npos) << lines[1];
}

// A full disk stops a write part way; the file size limit does the same to this process alone.
TEST_F(FileSaveStoreTest, WriteCutShortLeavesTheOldFileWhole) {
  FileSaveStore store(dir_);
  store.set_bool("Term", true);
  const std::string before = read_text(store.file_path());

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process. Ignored, it lets the write return an error, which
  // appears in the log as "File too large".
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // The limit holds for every file this process writes, test output redirected to a file included,
  // so the echo stays off while it is in force.
  engine::Log::instance().set_echo(false);
  rlimit small = saved;
  // Twenty bytes end inside the word "vpnui-store" at the head of the file, so no complete store
  // fits. Only the soft limit is lowered, because a process without privileges could not raise the
  // hard one again.
  small.rlim_cur = 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  store.set_int("VpnSelect", 12);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  engine::Log::instance().set_echo(true);

  EXPECT_EQ(store.get_int("VpnSelect"), 12);
  EXPECT_EQ(read_text(store.file_path()), before);
  // The part already written must not stay behind as a leftover for the next start.
  EXPECT_FALSE(fs::exists(dir_ / FileSaveStore::kTempFileName));
  const auto lines = take_log();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("File too large"), std::string::npos) << lines[0];
}

TEST(DataDir, FollowsXdgDataHomeThenHome) {
  struct Row {
    const char* name;
    const char* xdg_data_home;
    const char* home;
    std::optional<fs::path> expected;
  };
  // The values are passed in, so the environment is not touched. An XDG_DATA_HOME that is empty or
  // relative counts as unset and HOME takes over; a relative HOME has nothing after it, so the
  // result is no dir at all.
  const Row rows[] = {
      {"XDG_DATA_HOME set", "/x/data", "/home/u", fs::path("/x/data/vpnui")},
      {"XDG_DATA_HOME unset", nullptr, "/home/u", fs::path("/home/u/.local/share/vpnui")},
      {"XDG_DATA_HOME empty", "", "/home/u", fs::path("/home/u/.local/share/vpnui")},
      {"XDG_DATA_HOME relative", "data", "/home/u", fs::path("/home/u/.local/share/vpnui")},
      {"neither set", nullptr, nullptr, std::nullopt},
      {"HOME relative", nullptr, "home", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::data_dir_for(row.xdg_data_home, row.home), row.expected) << row.name;
  }
}

TEST(DataDir, DefaultReadsTheEnvironment) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied before the change, since setenv() may invalidate the pointer that getenv() returned.
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(platform::default_data_dir(), fs::path("/srv/data/vpnui"));
  // Unset and empty are different states, so a variable that was not there is removed again and
  // not set to an empty text.
  if (restore) {
    ::setenv("XDG_DATA_HOME", restore->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
