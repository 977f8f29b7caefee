// The command line: every option read into the typed record, and every kind of bad argument refused with
// one line that names it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/options.hpp"

namespace {

using platform::Options;

// The list starts with the first option, with no program name in front. In these tests the views
// point at string literals, which last as long as the program, so they stay valid after the list
// itself is gone.
engine::Result<Options> parse(std::vector<std::string_view> args) { return platform::parse_options(args); }

// Each row is a whole command line parsed on its own, so no option can leak from one row into the
// next. A row's predicate looks only at the fields its arguments should have changed.
TEST(CommandLine, ReadsEveryOptionIntoTheRecord) {
  struct Row {
    const char* name;
    std::vector<std::string_view> args;
    // A predicate instead of a complete expected record: a new field in Options then needs a
    // change only in the rows that concern it.
    std::function<bool(const Options&)> holds;
  };
  // The manual clock rows carry a second option because --clock manual alone is refused (see the
  // refusal table below). 1000 for --fps and 86400 for --at are the highest values allowed, so
  // these rows pin the inclusive end of each range, and --at 0 pins the lower end of the other.
  const std::vector<Row> rows = {
      {"defaults", {},
       [](const Options& o) {
         // The host stays unset here although the same empty command line runs the demo host: the
         // record keeps what was typed, and host_choice() works out the default later.
         return !o.config && !o.demo && !o.host && !o.headless && o.clock == platform::ClockKind::real && o.fps == 60 &&
                o.automation == platform::AutomationKind::none && !o.data_dir && !o.language && !o.screenshot &&
                !o.version && !o.help;
       }},
      {"config", {"--config", "site.json"}, [](const Options& o) { return o.config == "site.json"; }},
      {"demo", {"--demo"}, [](const Options& o) { return o.demo; }},
      {"host record", {"--host", "record"}, [](const Options& o) { return o.host->kind == platform::HostKind::record; }},
      {"host exec", {"--host", "exec:./host --fast"},
       [](const Options& o) { return o.host->kind == platform::HostKind::exec && o.host->argument == "./host --fast"; }},
      {"host jni", {"--host", "jni:/opt/a.jar"},
       [](const Options& o) { return o.host->kind == platform::HostKind::jni && o.host->argument == "/opt/a.jar"; }},
      {"headless", {"--headless"}, [](const Options& o) { return o.headless; }},
      {"manual clock", {"--clock", "manual", "--automation", "stdio"},
       [](const Options& o) { return o.clock == platform::ClockKind::manual; }},
      {"manual clock for a screenshot", {"--clock", "manual", "--screenshot", "a.png", "--at", "86400"},
       [](const Options& o) { return o.clock == platform::ClockKind::manual && o.screenshot_at == 86400.0; }},
      {"real clock", {"--clock", "real"}, [](const Options& o) { return o.clock == platform::ClockKind::real; }},
      {"fps", {"--fps", "30"}, [](const Options& o) { return o.fps == 30; }},
      {"fps range", {"--fps", "1000"}, [](const Options& o) { return o.fps == 1000; }},
      {"stdio", {"--automation", "stdio"}, [](const Options& o) { return o.automation == platform::AutomationKind::stdio; }},
      {"unix socket", {"--automation", "unix:/tmp/v.sock"},
       [](const Options& o) {
         // The prefix chooses the kind and is cut off: unix:/tmp/v.sock leaves /tmp/v.sock as the
         // path. The exec: and jni: hosts above split in the same way, and spaces after the colon
         // stay in the argument.
         return o.automation == platform::AutomationKind::unix_socket && o.automation_socket == "/tmp/v.sock";
       }},
      {"data dir", {"--data-dir", "/var/lib/v"}, [](const Options& o) { return o.data_dir == "/var/lib/v"; }},
      {"language", {"--language", "zh_TW"}, [](const Options& o) { return o.language == "zh_TW"; }},
      {"language with a codeset", {"--language", "fr_FR.UTF-8"}, [](const Options& o) { return o.language == "fr_FR.UTF-8"; }},
      {"show fps", {"--show-fps"}, [](const Options& o) { return o.show_fps; }},
      {"screenshot", {"--screenshot", "a.png", "--at", "5.5"},
       [](const Options& o) { return o.screenshot == "a.png" && o.screenshot_at == 5.5; }},
      {"screenshot at 0, options in any order", {"--at", "0", "--screenshot", "a.png"},
       [](const Options& o) { return o.screenshot == "a.png" && o.screenshot_at == 0.0; }},
      {"version", {"--version"}, [](const Options& o) { return o.version; }},
      {"help", {"--help"}, [](const Options& o) { return o.help; }},
      {"a value with one dash", {"--config", "-site.json"}, [](const Options& o) { return o.config == "-site.json"; }},
  };
  // The row name goes into each message, since all rows fail at the same line of code.
  for (const Row& row : rows) {
    const engine::Result<Options> result = parse(row.args);
    // This has to be an ASSERT: the next line dereferences the result, which holds no record when
    // parsing failed. The error text is only read for the message of a failure.
    ASSERT_TRUE(result) << row.name << ": " << result.error();
    EXPECT_TRUE(row.holds(*result)) << row.name;
  }
}

// The messages are compared whole, so their wording is part of what is tested: a changed range,
// placeholder or list of choices in the parser needs the same change here.
TEST(CommandLine, RefusesBadArgumentsWithOneLineNamingThem) {
  struct Row {
    std::vector<std::string_view> args;
    const char* error;
  };
  // A value that starts with two dashes counts as the next option, so --host --data-dir reports a
  // missing value, while -5 after --fps is read as a value and fails the range. 2147483647 and
  // 99999999999 must both end in the range message, the second being too large for a 32-bit int.
  // nan compares false with everything, so a check for "below 0 or above 86400" alone would let it
  // through. The frame limit multiplies: 10000.001 s at 1000 fps is 10000001 frames, one over
  // 10000000, though the time alone is within range.
  const std::vector<Row> rows = {
      {{"--bogus"}, "unknown option --bogus (see --help)"},
      {{"-h"}, "unknown option -h (see --help)"},
      {{"extra"}, "unexpected argument 'extra' (see --help)"},
      {{"--fps"}, "--fps: missing value N"},
      {{"--fps", "0"}, "--fps: expected a whole number of frames per second from 1 to 1000, got '0'"},
      {{"--fps", "-5"}, "--fps: expected a whole number of frames per second from 1 to 1000, got '-5'"},
      {{"--fps", "sixty"}, "--fps: expected a whole number of frames per second from 1 to 1000, got 'sixty'"},
      {{"--fps", "60.5"}, "--fps: expected a whole number of frames per second from 1 to 1000, got '60.5'"},
      {{"--fps", "1001"}, "--fps: expected a whole number of frames per second from 1 to 1000, got '1001'"},
      {{"--fps", "2147483647"}, "--fps: expected a whole number of frames per second from 1 to 1000, got '2147483647'"},
      {{"--fps", "99999999999"}, "--fps: expected a whole number of frames per second from 1 to 1000, got '99999999999'"},
      {{"--clock", "fast"}, "--clock: unknown clock 'fast' (real or manual)"},
      {{"--language", "German"},
       "--language: 'German' is not a locale name (a language such as de, zh_TW or fr_FR.UTF-8, or C)"},
      {{"--language", "de-DE"},
       "--language: 'de-DE' is not a locale name (a language such as de, zh_TW or fr_FR.UTF-8, or C)"},
      {{"--clock"}, "--clock: missing value real|manual"},
      {{"--host", "phone"}, "--host: unknown host 'phone' (record, demo, none, exec:CMD or jni:CLASSPATH)"},
      {{"--host", "exec:"}, "--host exec: needs a command after the colon"},
      {{"--host", "record:x"}, "--host: unknown host 'record:x' (record, demo, none, exec:CMD or jni:CLASSPATH)"},
      {{"--automation", "tcp:80"}, "--automation: unknown automation channel 'tcp:80' (stdio or unix:PATH)"},
      {{"--automation", "unix:"}, "--automation: unix: needs a socket path after the colon"},
      {{"--screenshot", "a.png"}, "--screenshot needs --at SECONDS"},
      {{"--at", "3"}, "--at needs --screenshot FILE"},
      {{"--screenshot", "a.png", "--at", "soon"}, "--at: expected a number of seconds from 0 to 86400, got 'soon'"},
      {{"--screenshot", "a.png", "--at", "-1"}, "--at: expected a number of seconds from 0 to 86400, got '-1'"},
      {{"--screenshot", "a.png", "--at", "inf"}, "--at: expected a number of seconds from 0 to 86400, got 'inf'"},
      {{"--screenshot", "a.png", "--at", "nan"}, "--at: expected a number of seconds from 0 to 86400, got 'nan'"},
      {{"--screenshot", "a.png", "--at", "1e300"}, "--at: expected a number of seconds from 0 to 86400, got '1e300'"},
      {{"--screenshot", "a.png", "--at", "86400.5"}, "--at: expected a number of seconds from 0 to 86400, got '86400.5'"},
      {{"--clock", "manual", "--fps", "1000", "--screenshot", "a.png", "--at", "10000.001"},
       "--at: at most 10000000 frames of the manual clock (10000 s at --fps 1000)"},
      {{"--clock", "manual"},
       "--clock manual needs --automation (or --screenshot): nothing else moves its time, so the program would wait "
       "for ever"},
      {{"--host", "--data-dir", "x"}, "--host: missing value record|demo|none|exec:CMD|jni:CLASSPATH (got option --data-dir)"},
      {{"--config", "--demo"}, "--config: missing value FILE (got option --demo)"},
      {{"--data-dir", ""}, "--data-dir: empty value"},
      {{"--headless", "--headless"}, "--headless given twice"},
      {{"--fps", "30", "--fps", "60"}, "--fps given twice"},
      {{"--demo", "--config", "a.json"}, "--demo and --config exclude each other (the demo runs on built-in settings)"},
  };
  for (const Row& row : rows) {
    const engine::Result<Options> result = parse(row.args);
    // The first argument identifies the row in a failure, so each row needs at least one argument.
    EXPECT_FALSE(result) << "args[0] = " << row.args.front();
    EXPECT_EQ(result.error(), row.error) << "args[0] = " << row.args.front();
    // Checked apart from the text, so that a row whose expected message was itself written with a
    // line break would still fail.
    EXPECT_EQ(result.error().find('\n'), std::string::npos);
  }
}

// Without --host the choice depends on --config: a run with a deployment gets no host, any other
// run in these cases the demo host. An explicit --host wins over both, as the last case shows with
// record.
TEST(CommandLine, TheHostDefaultsToTheDemoForTheDemoRunAndToNoneWithADeployment) {
  EXPECT_EQ(parse({})->host_choice().kind, platform::HostKind::demo);
  EXPECT_EQ(parse({"--demo"})->host_choice().kind, platform::HostKind::demo);
  EXPECT_EQ(parse({"--config", "site.json"})->host_choice().kind, platform::HostKind::none);
  EXPECT_EQ(parse({"--config", "site.json", "--host", "record"})->host_choice().kind, platform::HostKind::record);
}

// Looks for each option together with its placeholder, so a usage text that lists --fps without
// its N fails too. The list is kept by hand: a new option is covered only once it is added here.
TEST(CommandLine, UsageNamesEveryOption) {
  const std::string usage = platform::usage_text();
  for (const char* option : {"--config FILE", "--demo", "--host record|demo|none|exec:CMD|jni:CLASSPATH", "--headless",
                             "--clock real|manual", "--fps N", "--automation stdio|unix:PATH", "--data-dir DIR",
                             "--language LANG", "--show-fps", "--screenshot FILE", "--at SECONDS", "--version", "--help"}) {
    // An EXPECT, so one run reports all the options that are absent from the text.
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
