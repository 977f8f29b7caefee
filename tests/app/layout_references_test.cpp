// The app's layouts against its registry: every reference a page or the controller needs is given by the
// real layout files, and a layout that leaves one out is refused when it is read, naming the field.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "engine/layout/layout.hpp"
#include "tests/support/app_component_types.hpp"

namespace {

namespace fs = std::filesystem;

// Cuts one required reference at a time out of the real layout text and expects engine::Layout to
// refuse the result with an error that names file, node, component and field. without_field does
// the cutting on the raw JSON, kRequired lists what to cut, and the LayoutReferences fixture
// writes the copy to a temporary folder from which read_scene reads it. Two more tests read the
// layouts whole and without the optional m_Time, so a refusal can be put down to the missing
// reference.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The layout text with the member `field` of the component object `component` taken out, with its comma.
// The field's value is a node path or a list of them, as every reference is.
std::string without_field(std::string text, const std::string& component, const std::string& field) {
  // The search relies on the layout files' spacing, one blank between colon and brace, and takes
  // the first component of that name in the file.
  const std::size_t object = text.find('"' + component + "\": {");
  if (object == std::string::npos) {
    throw std::runtime_error("no component object " + component);
  }
  const std::size_t start = text.find('"' + field + "\":", object);
  // A match beyond the object's first closing brace belongs to another object. This holds as long
  // as component objects have no braces inside them.
  if (start == std::string::npos || start > text.find('}', object)) {
    throw std::runtime_error("no field " + field + " in " + component);
  }
  // Skips the quoted name and its colon, the name's length plus 3: for m_Icon that is 6 + 3 = 9
  // characters. The next quote or bracket then opens the value.
  const std::size_t value = text.find_first_of("\"[", start + field.size() + 3);
  // end lies one past the closing bracket or quote. The first one found ends the value, so paths
  // must hold no escaped quote and listed paths no closing bracket.
  const std::size_t end = text[value] == '[' ? text.find(']', value) + 1 : text.find('"', value + 1) + 1;
  const std::size_t next = text.find_first_not_of(" \t\r\n", end);
  // The comma after the member goes with it: {"a": "x", "b": "y"} without a becomes { "b": "y"}.
  if (text[next] == ',') {
    return text.erase(start, next + 1 - start);
  }
  // The last member: the comma before it goes with it.
  const std::size_t comma = text.rfind(',', start);
  // A comma before the object's start separates other members, and erasing from there would cut
  // away the head of this object.
  if (comma == std::string::npos || comma < object) {
    throw std::runtime_error("field " + field + " is the only member of " + component);
  }
  return text.erase(comma, end - comma);
}

struct LeftOut {
  const char* layout;     // the file under assets/layouts
  const char* node;       // the node carrying the component
  const char* component;
  const char* field;
};

void PrintTo(const LeftOut& row, std::ostream* out) { *out << row.component << "." << row.field; }

// Each row must name a field that the layout really gives to that component, or without_field
// throws before anything is read.
const LeftOut kRequired[] = {
    {"Splash.json", "Canvas", "LoadView", "m_AppName"},
    {"Splash.json", "Canvas", "LoadView", "m_Icon"},
    {"Main.json", "MainApp", "MainApp", "m_MainView"},
    {"Main.json", "MainApp", "MainApp", "m_VpnNodeView"},
    {"Main.json", "MainApp", "MainApp", "m_ConnectSuccessView"},
    {"Main.json", "MainApp", "MainApp", "m_SetUpView"},
    {"Main.json", "MainApp", "MainApp", "m_FAQView"},
    {"Main.json", "MainApp", "MainApp", "m_AccountView"},
    {"Main.json", "MainApp", "MainApp", "m_SpeedTestView"},
    {"Main.json", "MainApp", "MainApp", "m_LocationView"},
    {"Main.json", "MainApp", "MainApp", "m_TermView"},
    {"Main.json", "MainApp", "MainApp", "m_FeedbackView"},
    {"Main.json", "MainApp", "MainApp", "m_AboutView"},
    {"Main.json", "MainApp", "MainApp", "m_ProgressAdView"},
    {"Main.json", "Canvas/Pages/MainView", "MainView", "m_txtVpnState"},
    {"Main.json", "Canvas/Pages/MainView", "MainView", "m_imgVpnState"},
    {"Main.json", "Canvas/Pages/MainView", "MainView", "m_Country"},
    {"Main.json", "Canvas/Pages/MainView", "MainView", "m_CountryIcon"},
    {"Main.json", "Canvas/Pages/MainView", "MainView", "m_Download"},
    {"Main.json", "Canvas/Pages/MainView", "MainView", "m_Upload"},
    {"Main.json", "Canvas/Pages/MainView", "MainView", "m_Progress"},
    {"Main.json", "Canvas/Pages/MainView", "MainView", "m_Effect"},
    {"Main.json", "Canvas/Pages/MainView", "MainView", "m_ModeText"},
    {"Main.json", "Canvas/Pages/ConnectSuccessView", "ConnectSuccessView", "m_Country"},
    {"Main.json", "Canvas/Pages/ConnectSuccessView", "ConnectSuccessView", "m_CountryIcon"},
    {"Main.json", "Canvas/Pages/ConnectSuccessView", "ConnectSuccessView", "m_Download"},
    {"Main.json", "Canvas/Pages/ConnectSuccessView", "ConnectSuccessView", "m_Upload"},
    {"Main.json", "Canvas/Pages/SpeedTestView", "SpeedTestView", "m_Download"},
    {"Main.json", "Canvas/Pages/SpeedTestView", "SpeedTestView", "m_Upload"},
    {"Main.json", "Canvas/Pages/ProgressAdView", "ProgressAdView", "m_Fill"},
    {"Main.json", "Canvas/Pages/ProgressAdView", "ProgressAdView", "m_Content"},
};

class LayoutReferences : public ::testing::Test {
 protected:
  LayoutReferences() {
    // The process number keeps the folders of test programs running at the same time apart.
    dir_ = fs::temp_directory_path() / ("vpnui_references_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~LayoutReferences() override { fs::remove_all(dir_); }

  // The layouts in the source tree are only read; edited copies go to dir_.
  static std::string source(const std::string& layout) {
    return read_text(fs::path(VPNUI_SOURCE_DIR) / "assets/layouts" / layout);
  }
  // Writes `text` as FILE in the test's folder.
  fs::path write(const std::string& file, const std::string& text) const {
    const fs::path path = dir_ / file;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path dir_;
};

TEST_F(LayoutReferences, EachRequiredReferenceLeftOutIsRefusedWithItsName) {
  for (const LeftOut& row : kRequired) {
    SCOPED_TRACE(testing::PrintToString(row));
    const fs::path file = write(row.layout, without_field(source(row.layout), row.component, row.field));
    try {
      (void)engine::Layout::read_scene(file, test_support::AppComponentTypes());
      ADD_FAILURE() << "the layout was read";
    } catch (const engine::LayoutError& error) {
      // The whole message is compared, so its wording and order count. For the m_Icon row, the
      // file's path is followed by ": Canvas: component LoadView: field m_Icon is required".
      EXPECT_EQ(std::string(error.what()), file.string() + ": " + row.node + ": component " + row.component + ": field " +
                                               row.field + " is required");
    }
  }
}

TEST_F(LayoutReferences, TheRealLayoutsGiveEveryRequiredReference) {
  for (const char* layout : {"Splash.json", "Main.json"}) {
    SCOPED_TRACE(layout);
    // The uncut text takes the same way through write as the cut ones, which shows that copying
    // alone does not cause a refusal.
    EXPECT_NO_THROW((void)engine::Layout::read_scene(write(layout, source(layout)), test_support::AppComponentTypes()));
  }
}

// m_Time is absent from kRequired because the page may go without it.
TEST_F(LayoutReferences, TheSummaryPageReadsWithoutItsTimeLabel) {
  const fs::path file = write("Main.json", without_field(source("Main.json"), "ConnectSuccessView", "m_Time"));
  EXPECT_NO_THROW((void)engine::Layout::read_scene(file, test_support::AppComponentTypes()));
}

}  // namespace
