// vpnui_cut_tiles, run as the build runs it: a zoom's picture becomes its XYZ tiles with their pixels as
// they are, and every bad input is refused with one line on stderr and no tile left behind.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "support/png_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the tool as a child process through the shell and judges it by its exit status, its
// captured stderr and the files it leaves. The fixture gives each test an empty scratch directory,
// builds the input picture there and keeps the stderr of the latest run, so a test reads that text
// before it runs the tool again. Expected tile colours are worked out from the picture's position
// formula, not from a stored image.
struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Rows are stepped by pitch, which counts bytes and may exceed width * 4. The surface must have
// 4-byte pixels and the coordinates must lie inside it, as nothing is checked here.
Uint32 pixel_at(SDL_Surface& surface, int x, int y) {
  return *reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface.pixels) + y * surface.pitch + x * 4);
}

class CutTilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; tests within one process
    // reuse the name, so the folder is emptied first.
    dir_ = fs::temp_directory_path() / ("vpnui-cut-tiles-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  /// A picture whose every pixel tells where it is: red is x / 2, green is y / 2 (the picture is at most
  /// 512 pixels square), blue marks the four pixels around the centre.
  fs::path write_picture(int side) {
    const Surface picture{SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32)};
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        // For side 512 the centre is columns and rows 255 and 256, one pixel in each zoom 1 tile.
        // Halving gives columns 254 and 255 the same red, 127, so only blue shows a shift between
        // them.
        const bool centre = (x == side / 2 || x == side / 2 - 1) && (y == side / 2 || y == side / 2 - 1);
        *reinterpret_cast<Uint32*>(static_cast<Uint8*>(picture->pixels) + y * picture->pitch + x * 4) =
            SDL_MapRGBA(picture->format, static_cast<Uint8>(x / 2), static_cast<Uint8>(y / 2), centre ? 255 : 0, 255);
      }
    }
    const fs::path file = dir_ / "zoom.png";
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
    EXPECT_EQ(test_png::save(*picture, file), "");
    return file;
  }

  /// Runs the tool; the exit status, with its stderr kept in stderr_.
  int run(const std::string& arguments) {
    const fs::path errors = dir_ / "stderr.txt";
    // The shell splits this line and the paths are unquoted, so they must hold no spaces. Its
    // redirection truncates the file on each run.
    const std::string command = std::string(VPNUI_CUT_TILES) + " " + arguments + " 2>" + errors.string();
    const int status = std::system(command.c_str());
    std::ostringstream text;
    text << std::ifstream(errors).rdbuf();
    stderr_ = text.str();
    // A shell that did not exit normally gives -1, which matches neither status the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  /// The PNG files under the tile folder, side files included.
  int files_under(const fs::path& root) const {
    int count = 0;
    // A run refused before any folder is made leaves no root, which counts as 0.
    if (fs::exists(root)) {
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        count += entry.is_regular_file() ? 1 : 0;
      }
    }
    return count;
  }

  fs::path dir_;
  std::string stderr_;
};

TEST_F(CutTilesTest, EachTileHoldsThePixelsOfItsColumnXAndRowY) {
  const fs::path picture = write_picture(512);
  const fs::path tiles = dir_ / "tiles";
  ASSERT_EQ(run(picture.string() + " " + tiles.string() + " 1"), 0) << stderr_;
  EXPECT_EQ(files_under(tiles), 4);
  for (int x = 0; x < 2; ++x) {
    for (int y = 0; y < 2; ++y) {
      SCOPED_TRACE("tile 1/" + std::to_string(x) + "/" + std::to_string(y));
      const test_png::Surface loaded = test_png::load(tiles / "1" / std::to_string(x) / (std::to_string(y) + ".png"));
      ASSERT_TRUE(loaded);
      ASSERT_EQ(loaded->w, 256);
      ASSERT_EQ(loaded->h, 256);
      const Surface tile{SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0)};
      // The corners show a wrong offset or stride; 77,190 has unequal coordinates, so swapped axes
      // show too.
      for (const auto& [px, py] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {77, 190}}) {
        Uint8 r = 0, g = 0, b = 0, a = 0;
        SDL_GetRGBA(pixel_at(*tile, px, py), tile->format, &r, &g, &b, &a);
        // In tile 1/1 the point 77,190 gives red (256 + 77) / 2 = 166 and green (256 + 190) / 2 =
        // 223.
        EXPECT_EQ(r, (256 * x + px) / 2) << "at " << px << "," << py;
        EXPECT_EQ(g, (256 * y + py) / 2) << "at " << px << "," << py;
        // The marked pixel is the tile's corner nearest the picture's centre: 255,255 in tile 0/0,
        // but 0,0 in tile 1/1.
        EXPECT_EQ(b, (px == 255 - 255 * x && py == 255 - 255 * y) ? 255 : 0) << "at " << px << "," << py;
        EXPECT_EQ(a, 255);
      }
    }
  }
}

TEST_F(CutTilesTest, BadInputIsRefusedWithOneLineAndNoTile) {
  const fs::path picture = write_picture(512);
  std::ofstream(dir_ / "not.png") << "not a picture";
  const fs::path tiles = dir_ / "tiles";
  const struct {
    const char* name;
    std::string arguments;
    const char* says;
  } cases[] = {
      {"picture of another zoom", picture.string() + " " + tiles.string() + " 2", "512 x 512 pixels where the zoom needs 1024 x 1024"},
      {"missing picture", (dir_ / "none.png").string() + " " + tiles.string() + " 1", "cannot read the picture"},
      {"not a PNG", (dir_ / "not.png").string() + " " + tiles.string() + " 1", "cannot read the picture"},
      {"zoom not a number", picture.string() + " " + tiles.string() + " 1x", "zoom '1x' is not a whole number"},
      {"zoom too deep", picture.string() + " " + tiles.string() + " 7", "zoom '7' is not a whole number from 0 to 6"},
      {"argument missing", picture.string() + " " + tiles.string(), "usage: vpnui_cut_tiles"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run(row.arguments), 1);
    EXPECT_NE(stderr_.find(row.says), std::string::npos) << stderr_;
    // The first newline must be the last character. Empty text would pass, since npos equals 0 -
    // 1, but the check above already fails on it.
    EXPECT_EQ(stderr_.find('\n'), stderr_.size() - 1) << stderr_;
    EXPECT_EQ(files_under(tiles), 0);
  }
}

}  // namespace
