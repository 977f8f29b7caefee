/*
 * Checks how picture paths turn into files and sizes, using a temporary folder that is filled
 * afresh for each test. The fixture writes just the first bytes of each PNG, enough for a size to
 * be read, and empties the shared log before and after. PictureStore resolves a path to a file or
 * reports it missing, native_size reads the dimensions, and set_native_size passes them on to an
 * image's node. Failures are checked through the log as well as the return values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/resources.hpp"
#include "engine/ui/widgets.hpp"

namespace {

namespace fs = std::filesystem;

// The start of a PNG file up to its size: signature and IHDR chunk header.
void write_png_header(const fs::path& file, unsigned width, unsigned height) {
  // Opening an ofstream does not create folders, so they have to exist first.
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  out.write(reinterpret_cast<const char*>(signature), sizeof signature);
  // PNG stores its numbers with the highest byte first. A width of 600 is written as 0, 0, 2, 88,
  // since 2 * 256 + 88 = 600.
  for (const unsigned v : {width, height}) {
    const unsigned char be[] = {static_cast<unsigned char>(v >> 24U), static_cast<unsigned char>(v >> 16U),
                                static_cast<unsigned char>(v >> 8U), static_cast<unsigned char>(v)};
    out.write(reinterpret_cast<const char*>(be), sizeof be);
  }
  const unsigned char rest[] = {8, 6, 0, 0, 0, 0, 0, 0, 0};
  out.write(reinterpret_cast<const char*>(rest), sizeof rest);
}

class PictureStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::instance().set_echo(false);
    // The log is one shared instance, so lines left by earlier tests are dropped here; otherwise
    // they would show up in this test's exact comparisons.
    engine::Log::instance().take();
    // The test's name is part of the folder name, so tests of this fixture do not share files. A
    // folder left by an earlier run with the same name is removed before the pictures are written.
    dir = fs::temp_directory_path() /
          ("vpnui-pictures-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    write_png_header(dir / "ui" / "button.png", 600, 140);
    write_png_header(dir / "flags" / "DE.png", 160, 120);
    write_png_header(dir / "tiles" / "2" / "1" / "3.png", 256, 256);
    write_png_header(dir / "cache" / "7" / "66" / "42.png", 256, 256);
  }
  void TearDown() override {
    fs::remove_all(dir);
    engine::Log::instance().take();
  }
  // Reading also empties the log, so a second call returns just the lines added since the first.
  // Keep the result if it is needed twice.
  static std::vector<std::string> log() { return engine::Log::instance().take(); }

  fs::path dir;
};

TEST_F(PictureStoreTest, PathsMapToTheRasterisedPicturesAndFlags) {
  engine::PictureStore store(dir);
  store.set_tile_cache_dir(dir / "cache");
  struct Case {
    const char* path;
    std::optional<fs::path> file;  // nothing: missing
  };
  // DE is found under flags, though ui has no such picture. The path with ".." would lead back to
  // the existing button.png if it were simply joined, so it must be refused for its form. A cache
  // path needs all three numbers.
  const std::vector<Case> cases = {
      {"Texture/UI/button", dir / "ui" / "button.png"},
      {"Texture/UI/DE", dir / "flags" / "DE.png"},
      {"Texture/UI/de", std::nullopt},
      {"Texture/UI/ZZ", std::nullopt},
      {"Texture/UI/nothing_here", std::nullopt},
      {"Texture/UI/../ui/button", std::nullopt},
      {"Texture/UI/", std::nullopt},
      {"Prefab/ListItem", std::nullopt},
      {"Map/Tiles/2/1/3", dir / "tiles" / "2" / "1" / "3.png"},
      {"Map/Cache/7/66/42", dir / "cache" / "7" / "66" / "42.png"},
      {"Map/Cache/7/66/43", std::nullopt},
      {"Map/Cache/../../ui/button", std::nullopt},
      {"Map/Cache/7/66", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const engine::PictureStore::Source source = store.resolve(c.path);
    if (c.file) {
      EXPECT_FALSE(source.missing);
      EXPECT_EQ(source.file, *c.file);
    } else {
      EXPECT_TRUE(source.missing);
      EXPECT_TRUE(source.file.empty()) << "no placeholder picture exists here";
    }
  }
}

TEST_F(PictureStoreTest, AMissingPictureIsLoggedOncePerPath) {
  engine::PictureStore store(dir);
  store.resolve("Texture/UI/ZZ");
  store.resolve("Texture/UI/ZZ");
  // Asking for the size shares the record of reported paths with resolve, so three requests for ZZ
  // leave one line. The lines follow the order of the first requests, and the picture that is
  // found adds none.
  store.native_size("Texture/UI/ZZ");
  store.resolve("Texture/UI/QQ");
  store.resolve("Texture/UI/button");
  EXPECT_EQ(log(), (std::vector<std::string>{"missing picture Texture/UI/ZZ", "missing picture Texture/UI/QQ"}));
}

TEST_F(PictureStoreTest, AnUnknownFlagShowsTheFlagPlaceholderWhenThereIsOne) {
  write_png_header(dir / "ui" / "flag_placeholder.png", 160, 120);
  engine::PictureStore store(dir);
  const engine::PictureStore::Source flag = store.resolve("Texture/UI/ZZ");
  // The flag stays set even though a file is returned, so a caller can tell the placeholder from
  // the real picture.
  EXPECT_TRUE(flag.missing);
  EXPECT_EQ(flag.file, dir / "ui" / "flag_placeholder.png");
  EXPECT_TRUE(store.resolve("Texture/UI/no_such_icon").file.empty()) << "only flags use the flag placeholder";
}

TEST_F(PictureStoreTest, NativeSizesComeFromThePictures) {
  engine::PictureStore store(dir);
  auto node = engine::Node::create("Flag");
  // Starts at a size that matches neither picture, so each change must come from the file.
  node->set_size({10, 10});
  auto& image = node->add_component<engine::Image>();
  image.set_picture("Texture/UI/DE");
  EXPECT_TRUE(engine::set_native_size(image, store));
  EXPECT_EQ(node->size(), (engine::Vec2{160, 120}));
  image.set_picture("Texture/UI/button");
  EXPECT_TRUE(engine::set_native_size(image, store));
  EXPECT_EQ(node->size(), (engine::Vec2{600, 140}));
  image.set_picture("Texture/UI/ZZ");
  // The failed call must not touch the node, which keeps the 600 by 140 of the button and is not
  // reset to zero.
  EXPECT_FALSE(engine::set_native_size(image, store));
  EXPECT_EQ(node->size(), (engine::Vec2{600, 140})) << "a missing picture leaves the size";
}

TEST_F(PictureStoreTest, AFileThatIsNotAPictureHasNoSizeAndIsLoggedOnce) {
  {
    // The inner block closes the stream, so the text is on disk before the store reads it.
    std::ofstream out(dir / "ui" / "broken.png");
    out << "not a picture at all";
  }
  engine::PictureStore store(dir);
  EXPECT_FALSE(store.native_size("Texture/UI/broken").has_value());
  EXPECT_FALSE(store.native_size("Texture/UI/broken").has_value());
  const auto lines = log();
  ASSERT_EQ(lines.size(), 1U);
  // rfind with position 0 tests whether the line starts with this text; whatever follows the path
  // is left open.
  EXPECT_EQ(lines[0].rfind("unreadable picture Texture/UI/broken", 0), 0U) << lines[0];
}

}  // namespace
