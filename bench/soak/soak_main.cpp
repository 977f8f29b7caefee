// The soak benchmark (not a test): the real main scene with the built-in demo host for 24 simulated hours on
// the manual clock, connected, a traffic report every simulated second and a connect/disconnect cycle every
// simulated hour (connect at the top of the hour, close the summary page, disconnect ten seconds before its
// end). Prints, once a simulated hour, the resident memory, the open descriptors, the live tweens and the
// log ring's size, so a leak of any of them shows as a rising column. Engine frames only: nothing is drawn.
//   vpnui_soak [FPS]   (frames a simulated second, 60 unless given)
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/host/host_contract.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/layout/layout.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/store/save_store.hpp"
#include "platform/host/demo_host.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/pages/main_view.hpp"

namespace {

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) {
      return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
    }
  }
  return -1;
}

int open_descriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(dir);
  }
  return count - 1;  // the listing's own descriptor
}

}  // namespace

int main(int argc, char** argv) {
  const int fps = argc > 1 ? std::atoi(argv[1]) : 60;
  if (fps < 1 || fps > 1000) {
    std::fprintf(stderr, "vpnui_soak: FPS must be 1 to 1000\n");
    return 2;
  }
  engine::Log::instance().set_echo(false);
  engine::ManualClock clock(fps);
  engine::Result<engine::HostContract> contract =
      engine::read_host_contract(std::string(VPNUI_SOURCE_DIR) + "/assets/host/contract.json");
  if (!contract) {
    std::fprintf(stderr, "vpnui_soak: %s\n", contract.error().c_str());
    return 2;
  }
  platform::DemoHost host(clock, *contract);
  engine::MemorySaveStore store;
  store.set_bool("Term", true);
  engine::Engine engine(clock);
  engine.set_host(&host);
  engine.set_expendable_messages([&contract](const engine::HostMessage& m) { return contract->is_expendable(m); });
  engine.set_store(&store);
  engine::ComponentTypes types;
  register_components(types);
  const engine::Layout layout =
      engine::Layout::read_scene(std::string(VPNUI_SOURCE_DIR) + "/assets/layouts/Main.json", types);
  engine.tree().register_scene("Main", [layout](engine::SceneTree& tree) { layout.build_scene(tree); });
  engine.tree().load_scene("Main");
  engine.run_frame();
  MainApp::Current().m_VpnData = VpnData{std::string("de"), std::string("10.0.0.1"), 443};

  const std::int64_t per_hour = static_cast<std::int64_t>(fps) * 3600;
  const auto started = std::chrono::steady_clock::now();
  bool connected_mid_hour = false;
  std::printf("hour  rss_kib  open_fds  live_tweens  log_lines  connected_at_half_past\n");
  for (int hour = 0; hour <= 24; ++hour) {
    std::printf("%4d  %7ld  %8d  %11zu  %9zu  %s\n", hour, status_kib("VmRSS:"), open_descriptors(),
                engine.tweens().running(), engine::Log::instance().lines().size(),
                hour == 0 ? "-" : connected_mid_hour ? "yes" : "no");
    std::fflush(stdout);
    if (hour == 24) {
      break;
    }
    for (std::int64_t frame = 0; frame < per_hour; ++frame) {
      if (frame == 0 || frame == per_hour - 10 * fps) {
        MainApp::Current().m_MainView->ClickConnect();
      } else if (frame == 5 * fps) {
        engine.queue_input({engine::InputEvent::Kind::back_up, {}});  // closes the summary page
      }
      engine.run_frame();
      if (frame == per_hour / 2) {
        connected_mid_hour = MainApp::Current().m_MainView->m_ConnectState == ConnectState::CONNECTED;
      }
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("24 simulated hours in %.1f s (%lld frames); peak RSS %ld KiB\n", seconds,
              static_cast<long long>(per_hour * 24), status_kib("VmHWM:"));
  return 0;
}
