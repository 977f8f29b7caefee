// The real binary's command line: version and help, and bad arguments or settings ending it with status 2,
// one line on stderr and nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/program.hpp"

namespace {

// Counts newline characters, not lines of text: an empty string gives 0, and so does a message
// without a final newline. An expected count of 1 therefore also requires the message to end its
// line.
std::size_t count_lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(CommandLineE2e, VersionAndHelpPrintToStdoutAndEndAtOnce) {
  const e2e::Run version = e2e::run_program({"--version"});
  EXPECT_TRUE(version.ending.exited);
  EXPECT_EQ(version.ending.status, 0);
  EXPECT_EQ(version.out, "vpnui 0.1.0\n");
  EXPECT_EQ(version.err, "");

  const e2e::Run help = e2e::run_program({"--help"});
  EXPECT_EQ(help.ending.status, 0);
  // Only the opening words and the spelling of one option are pinned, so the rest of the help text
  // can change without touching this test, while the version line above must match to the byte.
  EXPECT_TRUE(help.out.starts_with("usage: vpnui")) << help.out;
  EXPECT_NE(help.out.find("--automation stdio|unix:PATH"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST(CommandLineE2e, BadArgumentsAndSettingsEndWithStatusTwoOneLineAndNothingWritten) {
  e2e::TempDir dir;
  const std::filesystem::path data = dir.path() / "data";
  const std::filesystem::path bad_config = dir.path() / "bad.json";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before any run reads it. The other settings files here rely on the same thing.
  std::ofstream(bad_config) << R"({"map":{"zoom":"near"}})";
  const std::filesystem::path not_json = dir.path() / "not.json";
  std::ofstream(not_json) << "catalogue = x";
  const std::filesystem::path plain_catalogue = dir.path() / "plain.json";
  std::ofstream(plain_catalogue) << R"({"catalogue":{"url":"http://127.0.0.1:9/"}})";
  // Files that would hang the start (a FIFO no one writes to) or exhaust it (an endless device).
  const std::filesystem::path fifo = dir.path() / "fifo.json";
  // An assertion that stops the test, because without the FIFO the rows naming it would meet a
  // missing file and report a different error from the one they look for.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path fifo_ca = dir.path() / "ca-fifo.json";
  // The settings file itself is a regular file here and the FIFO is reached one step later,
  // through http.ca_file, so the check on file kind is tested for files named by settings as well
  // as for --config itself.
  std::ofstream(fifo_ca) << R"({"catalogue":{"url":"https://catalogue.example.net/"},"http":{"ca_file":")"
                         << fifo.string() << R"("}})";
  const std::filesystem::path endless_ca = dir.path() / "ca-zero.json";
  std::ofstream(endless_ca) << R"({"catalogue":{"url":"https://catalogue.example.net/"},"http":{"ca_file":"/dev/zero"}})";
  const std::filesystem::path misspelt = dir.path() / "misspelt.json";
  std::ofstream(misspelt) << R"({"catalog":{"url":"https://catalogue.example.net/"}})";
  const std::filesystem::path twice = dir.path() / "twice.json";
  // Both values are plain numbers, so the repeated member is the only thing the expected error
  // complains about.
  std::ofstream(twice) << R"({"map":{"zoom":3},"map":{"zoom":4}})";
  const std::filesystem::path controls = dir.path() / "controls.json";
  // The raw string keeps the backslashes, so the file holds JSON escapes that turn into a real ESC
  // and a real newline once parsed. The matching row expects them printed as visible \x1b and \n.
  // The --host row with the same characters passes the real bytes on the command line instead.
  std::ofstream(controls) << R"({"geolocation":{"url":"\u001b[2J\nhttp"}})";
  struct Row {
    std::vector<std::string> args;
    // Looked for anywhere in stderr, so a row pins only the part of the message that identifies
    // its fault.
    std::string error_part;
  };
  // Some rows sit on a boundary between two faults: 2147483647 still fits a 32-bit int but is far
  // above the limit of 1000, and in "--host --data-dir x" the following option must not be
  // swallowed as the host's name.
  const std::vector<Row> rows = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--fps", "0"}, "--fps:"},
      {{"--fps"}, "--fps: missing value"},
      {{"--fps", "2147483647"}, "--fps: expected a whole number of frames per second from 1 to 1000"},
      {{"--host", "--data-dir", "x"}, "--host: missing value"},
      {{"--headless", "--screenshot", (dir.path() / "a.png").string(), "--at", "1e300"}, "--at: expected"},
      {{"--headless", "--clock", "manual"}, "--clock manual needs --automation"},
      {{"--clock", "slow"}, "--clock: unknown clock 'slow'"},
      {{"--host", "phone"}, "--host: unknown host 'phone'"},
      {{"--screenshot", (dir.path() / "a.png").string()}, "--screenshot needs --at"},
      {{"--config", (dir.path() / "missing.json").string()}, "missing.json"},
      {{"--config", bad_config.string()}, "bad.json: map.zoom"},
      {{"--config", not_json.string()}, "not.json"},
      {{"--config", plain_catalogue.string()}, "plain.json: catalogue.url: expected an https:// URL"},
      {{"--config", misspelt.string()}, "misspelt.json: catalog: unknown member"},
      {{"--config", twice.string()}, "twice.json: map: given twice"},
      {{"--config", controls.string()}, R"(geolocation.url: expected an http:// or https:// URL, got "\x1b[2J\nhttp")"},
      {{"--host", "ph\x1b[2Jone\nx"}, R"(--host: unknown host 'ph\x1b[2Jone\nx')"},
      {{"--config", fifo.string()}, fifo.string() + ": is not a regular file"},
      {{"--config", "/dev/zero"}, "/dev/zero: is not a regular file"},
      {{"--config", dir.path().string()}, dir.path().string() + ": is not a regular file"},
      {{"--config", fifo_ca.string()}, fifo.string() + "\" cannot be read: is not a regular file"},
      {{"--config", endless_ca.string()}, "/dev/zero\" cannot be read: is not a regular file"},
      {{"--headless", "--automation", "unix:" + (dir.path() / "no" / "such" / "dir" / "s").string()}, "--automation unix:"},
  };
  for (const Row& row : rows) {
    // The row's arguments go last so that a row ending in a bare option really ends the command
    // line: the third row runs as "--data-dir DATA --fps", with nothing after --fps to take as its
    // value.
    std::vector<std::string> args{"--data-dir", data.string()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const e2e::Run run = e2e::run_program(args);
    EXPECT_TRUE(run.ending.exited) << row.args.front();
    EXPECT_EQ(run.ending.status, 2) << row.args.front() << ": " << run.err;
    EXPECT_EQ(run.out, "") << row.args.front();
    // Also guards the escaping: if the newline inside the host name "ph...one\nx" were printed
    // raw, the count would be 2.
    EXPECT_EQ(count_lines(run.err), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("vpnui: ")) << run.err;
    // Searches for the raw ESC byte; its escaped form is four printable characters and passes.
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(row.error_part), std::string::npos) << run.err;
    // The test never creates this folder and all rows share it, so once one run has written it,
    // later rows fail here too; the first row reported is the one to look at.
    EXPECT_FALSE(std::filesystem::exists(data)) << row.args.front() << " wrote the data dir";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.png"));
  }
}

TEST(CommandLineE2e, AJavaClassPathWithoutTheHostClassesNamesWhatItNeeds) {
  e2e::TempDir dir;
  const std::filesystem::path data = dir.path() / "data";
  // The class path names a folder that is never created, so no host class can be found there. With
  // --headless the run does not depend on a display.
  const e2e::Run run = e2e::run_program(
      {"--headless", "--data-dir", data.string(), "--host", "jni:" + (dir.path() / "no-classes").string()});
  EXPECT_TRUE(run.ending.exited);
  EXPECT_EQ(run.ending.status, 2) << run.err;
  EXPECT_EQ(run.out, "");
  // One line of ours among others: a sanitizer build reports the Java VM's suppressed leaks at exit.
  EXPECT_NE(("\n" + run.err)
                .find("\nvpnui: --host: JNI host: message class net.vpnui.player.HostMessages not found "
                      "(java.lang.NoClassDefFoundError: net/vpnui/player/HostMessages): the class path needs it and "
                      "the player class net.vpnui.player.VpnuiPlayer, as vpnui-host.jar holds them\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(data)) << "nothing written";
}

TEST(CommandLineE2e, AWindowRunWithoutADisplayIsRefusedAndTheOffscreenDriverServesOnlyWhenAskedFor) {
  e2e::TempDir dir;
  // Without --headless this asks for a window. Both runs below share these arguments, so only the
  // environment decides between refusal and a normal start.
  const std::vector<std::string> args{"--host", "record", "--clock", "manual", "--automation", "stdio", "--data-dir",
                                      (dir.path() / "data").string()};
  // The driver variable is emptied along with the two display variables, so a driver chosen in the
  // tester's own environment cannot let this run start.
  const e2e::Run unseen = e2e::run_program(args, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  EXPECT_TRUE(unseen.ending.exited);
  EXPECT_EQ(unseen.ending.status, 2) << unseen.err;
  EXPECT_EQ(unseen.out, "");
  // One line of ours among others: a windowing library may complain while SDL looks for a display, and a
  // sanitizer build reports its suppressions at exit.
  EXPECT_NE(("\n" + unseen.err).find("\nvpnui: no display; use --headless\n"), std::string::npos) << unseen.err;

  e2e::Program asked(args, {"SDL_VIDEODRIVER=offscreen", "SDL_RENDER_DRIVER=software"});
  // An answered frame request shows that the start got through; the exit status is checked only
  // after quit.
  EXPECT_TRUE(asked.call("advance", R"("frames":1)").ok()) << asked.stderr_text();
  asked.call("quit");
  EXPECT_EQ(asked.wait_end().status, 0);
}

TEST(CommandLineE2e, AModuleThatCannotBeOpenedEndsTheStartWithOneLineNamingItsFile) {
  // Copies of the program with one module and with none; the build's modules lie beside the real one.
  e2e::TempDir dir;
  const std::filesystem::path built = e2e::program_path().parent_path();
  const std::filesystem::path alone = dir.path() / "alone" / "bin";
  const std::filesystem::path with_window = dir.path() / "with-window" / "bin";
  for (const std::filesystem::path& folder : {alone, with_window}) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(e2e::program_path(), folder / "vpnui");
  }
  // With this module beside the program the start gets one step further: the second row's error
  // names the demo module, no longer the window module.
  std::filesystem::copy_file(built / "vpnui-window.so", with_window / "vpnui-window.so");
  const std::filesystem::path data = dir.path() / "data";
  struct Row {
    std::filesystem::path program;
    std::string error;
  };
  // The reported path is in lib/vpnui next to bin, not in bin itself: for alone/bin/vpnui it is
  // alone/lib/vpnui/vpnui-window.so. Each text stops after the colon because the loader's reason
  // follows it.
  const Row rows[] = {
      {alone / "vpnui", "vpnui: cannot load the window module " + (dir.path() / "alone/lib/vpnui/vpnui-window.so").string() +
                            ": "},
      {with_window / "vpnui", "vpnui: demo services: cannot load the demo services module " +
                                  (dir.path() / "with-window/lib/vpnui/vpnui-demo.so").string() + ": "},
  };
  for (const Row& row : rows) {
    const e2e::Run run = e2e::run_program_file(row.program, {"--headless", "--data-dir", data.string()});
    EXPECT_TRUE(run.ending.exited) << row.program;
    EXPECT_EQ(run.ending.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    // The added leading newline lets the first line match like any other. It also makes the
    // position found equal to the index in run.err where that line starts: a match at 0 means the
    // line opens the output.
    const std::size_t at = ("\n" + run.err).find("\n" + row.error);
    // Must stop the test on failure, since the next search starts from this position.
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No such file", at), std::string::npos) << "the loader's own reason: " << run.err;
    EXPECT_FALSE(std::filesystem::exists(data)) << "nothing written";
  }
}

}  // namespace
