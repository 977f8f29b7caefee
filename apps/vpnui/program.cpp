#include "apps/vpnui/program.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "apps/vpnui/asset_dirs.hpp"
#include "apps/vpnui/background_http.hpp"
#include "apps/vpnui/frame_loop.hpp"
#include "apps/vpnui/modules.hpp"
#include "apps/vpnui/stop_signals.hpp"
#include "engine/core/log.hpp"
#include "engine/host/host_contract.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/layout/layout.hpp"
#include "engine/layout/scene_layout.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/text/printable.hpp"
#include "engine/ui/resources.hpp"
#include "platform/automation/automation_server.hpp"
#include "platform/automation/readouts.hpp"
#include "platform/automation/transport.hpp"
#include "platform/demo/demo_module.hpp"
#include "platform/demo/demo_process.hpp"
#include "platform/host/host_factory.hpp"
#include "platform/http/curl_http_client.hpp"
#include "platform/http/http_worker.hpp"
#include "platform/locale/system_language.hpp"
#include "platform/process/compose_table.hpp"
#include "platform/process/session_bus.hpp"
#include "platform/sdl/letterbox.hpp"
#include "platform/sdl/sdl_display.hpp"
#include "platform/store/data_dir.hpp"
#include "platform/store/file_save_store.hpp"
#include "src/ads/ad_control.hpp"
#include "src/app/main_scene.hpp"
#include "src/app/register_components.hpp"
#include "src/app/settings.hpp"
#include "src/bridge/android_control.hpp"
#include "src/i18n/language_manager.hpp"
#include "src/ui/show_fps.hpp"

namespace vpnui {
namespace {

/// A fault of the set-up: the program ends with status 2 before it has written anything.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

AssetDirs locate_assets() {
  // own_executable may return an empty path; the search then considers only the source tree
  // compiled in as VPNUI_ASSETS_DIR.
  engine::Result<AssetDirs> dirs = find_asset_dirs(own_executable(), VPNUI_ASSETS_DIR, VPNUI_PICTURE_DIR);
  if (!dirs) {
    throw SetupError(dirs.error());
  }
  engine::log_line("assets: layouts in " + dirs->layouts.string() + ", pictures in " + dirs->pictures.string());
  return std::move(*dirs);
}

DeploymentSettings read_settings(const platform::Options& options) {
  // Without a config file the default settings apply, which is a normal way to run and not a
  // fault.
  if (!options.config) {
    return {};
  }
  try {
    return read_deployment_settings(options.config->string());
  } catch (const SettingsError& e) {
    throw SetupError(e.what());
  }
}

std::filesystem::path layout_file(const AssetDirs& assets, const std::string& scene) {
  return assets.layouts / (scene + ".json");
}

engine::Layout read_layout(const AssetDirs& assets, const std::string& scene, const engine::ComponentTypes& types) {
  try {
    return engine::Layout::read_scene(layout_file(assets, scene), types);
  } catch (const engine::LayoutError& e) {
    throw SetupError(e.what());
  }
}

/// A scene's builder lets go of the layout read at the start once it has built the scene.
engine::SceneLayout scene_layout(engine::Layout first, const AssetDirs& assets, const std::string& scene,
                                 const engine::ComponentTypes& types) {
  return {std::move(first), layout_file(assets, scene), types};
}

/// VPNUI_WINDOW_SIZE ("540x960") fixes the window's first size, as benchmarks need; unset, the screen decides.
void window_size_from_environment(platform::DisplayOptions& display_options) {
  const char* size = std::getenv("VPNUI_WINDOW_SIZE");
  // An empty variable counts as unset, while a value that cannot be parsed stops the start instead
  // of falling back to the screen's choice.
  if (size == nullptr || *size == '\0') {
    return;
  }
  if (!platform::parse_window_size(size, display_options.window_width, display_options.window_height)) {
    throw SetupError(std::string("VPNUI_WINDOW_SIZE: expected WIDTHxHEIGHT in points (such as 540x960), got \"") +
                     size + "\"");
  }
}

/// How long the demo services' process may take to answer: it makes a key and certificate and starts two
/// servers, which takes milliseconds.
constexpr std::chrono::seconds kDemoAnswerLimit{30};

/// Starts the process of the loopback demo services when the settings leave an endpoint to them (always in
/// the demo run), from the main thread: the child is killed when the thread that started it ends.
std::unique_ptr<platform::DemoProcess> spawn_demo_services(const DeploymentSettings& settings) {
  if (settings.catalogue_url && settings.geolocation_url) {
    return nullptr;
  }
  try {
    return std::make_unique<platform::DemoProcess>();
  } catch (const std::runtime_error& e) {
    throw SetupError(std::string("demo services: ") + e.what());
  }
}

/// In the demo services' process: the services, with the sample catalogue the program's assets hold.
std::unique_ptr<platform::DemoEndpoints> start_demo_services() {
  return demo_module().start(locate_assets().demo / "catalogue.json");
}

/// The running demo services, once their process has answered, and the endpoints the settings left to
/// them filled in.
std::unique_ptr<platform::DemoEndpoints> take_demo_services(std::unique_ptr<platform::DemoProcess> process,
                                                            DeploymentSettings& settings) {
  if (!process) {
    return nullptr;
  }
  std::unique_ptr<platform::DemoEndpoints> demo;
  try {
    demo = process->take_endpoints(kDemoAnswerLimit);
  } catch (const std::runtime_error& e) {
    throw SetupError(std::string("demo services: ") + e.what());
  }
  if (!settings.catalogue_url) {
    settings.catalogue_url = demo->catalogue_url();
  }
  if (!settings.geolocation_url) {
    settings.geolocation_url = demo->geolocation_url();
  }
  return demo;
}

/// The window module the thread opened; its fault is a fault of the set-up.
const platform::WindowModule& opened(std::future<const platform::WindowModule*>& window) {
  try {
    return *window.get();
  } catch (const std::runtime_error& e) {
    throw SetupError(e.what());
  }
}

ProgramClock make_clock(const platform::Options& options) {
  if (options.clock == platform::ClockKind::manual) {
    // The clock is built in place inside the variant. The alternative chosen here later decides
    // which loop runs and whether automation receives a manual clock.
    return ProgramClock(std::in_place_type<engine::ManualClock>, options.fps);
  }
  return ProgramClock(std::in_place_type<engine::RealClock>);
}

engine::HostContract read_contract(const AssetDirs& assets) {
  engine::Result<engine::HostContract> contract = engine::read_host_contract(assets.host / "contract.json");
  if (!contract) {
    throw SetupError(contract.error());
  }
  return std::move(*contract);
}

platform::MadeHost make_host(const platform::Options& options, const DeploymentSettings& settings,
                             const engine::HostContract& contract, const engine::Clock& clock) {
  platform::JniSettings jni;
  // Empty names leave the defaults of JniSettings standing, so a config may override either one
  // alone.
  if (!settings.jni_class.empty()) {
    jni.player_class = settings.jni_class;
  }
  if (!settings.jni_field.empty()) {
    jni.activity_field = settings.jni_field;
  }
  engine::Result<platform::MadeHost> made =
      platform::make_host_channel(options.host_choice(), clock, contract, jni);
  if (!made) {
    throw SetupError(made.error());
  }
  return std::move(*made);
}

std::unique_ptr<platform::WorkerHttpClient> make_http(const DeploymentSettings& settings,
                                                      const platform::DemoEndpoints* demo_services) {
  platform::CurlHttpSettings http;
  http.ca_file = settings.http_ca_file;
  if (demo_services != nullptr) {
    http.ca_pem = demo_services->trust_anchor_pem();
  }
  return std::make_unique<platform::WorkerHttpClient>(std::move(http));
}

/// What reaches the network: the loopback demo services when the settings leave an endpoint to them, and
/// the endpoints in the end (the demo's where the settings named none).
struct Network {
  std::unique_ptr<platform::DemoEndpoints> demo_services;
  std::optional<std::string> catalogue_url;
  std::optional<std::string> geolocation_url;
};

Network make_network(std::unique_ptr<platform::DemoProcess> demo, DeploymentSettings settings) {
  Network network;
  network.demo_services = take_demo_services(std::move(demo), settings);
  network.catalogue_url = settings.catalogue_url;
  network.geolocation_url = settings.geolocation_url;
  return network;
}

std::unique_ptr<platform::AutomationTransport> make_transport(const platform::Options& options) {
  switch (options.automation) {
    case platform::AutomationKind::none:
      // A null transport means no automation: run_checked then builds no server, and the loop
      // never has one to poll.
      return nullptr;
    case platform::AutomationKind::stdio:
      return platform::make_stdio_transport();
    case platform::AutomationKind::unix_socket:
      try {
        auto transport = platform::make_unix_socket_transport(options.automation_socket);
        engine::log_line("automation: listening on unix:" + options.automation_socket.string());
        return transport;
      } catch (const std::runtime_error& e) {
        throw SetupError(e.what());
      }
  }
  return nullptr;
}

std::optional<std::filesystem::path> data_dir(const platform::Options& options) {
  // Both the save store and the tile cache resolve their folder here, so they agree on it. An
  // explicit option wins over the platform's default, and the result is empty when neither gives a
  // folder.
  return options.data_dir ? options.data_dir : platform::default_data_dir();
}

std::unique_ptr<engine::SaveStore> make_store(const platform::Options& options) {
  const std::optional<std::filesystem::path> dir = data_dir(options);
  if (!dir) {
    engine::log_warning("no data dir (neither XDG_DATA_HOME nor HOME is an absolute path, and no --data-dir): "
                     "saved values last only for this run");
    // A missing data dir is only a warning: the engine still gets a working store, whose values
    // are gone when the program ends.
    return std::make_unique<engine::MemorySaveStore>();
  }
  return std::make_unique<platform::FileSaveStore>(*dir);
}

/// Online tiles for a tile template, kept in a folder of that template's own under the data dir; none
/// without a template, or without a data dir to keep them in.
std::optional<engine::TileCacheSettings> tile_cache_settings(const platform::Options& options,
                                                             const DeploymentSettings& settings) {
  if (settings.map_tiles.empty()) {
    return std::nullopt;
  }
  const std::optional<std::filesystem::path> dir = data_dir(options);
  if (!dir) {
    engine::log_line("no data dir to keep map tiles in: the map shows its built-in tiles");
    return std::nullopt;
  }
  engine::TileCacheSettings tiles;
  tiles.url_template = settings.map_tiles;
  // Deriving the folder name from the template keeps tiles fetched from one source from being
  // shown for another after the setting changes.
  tiles.dir = *dir / "map-tiles" / engine::tile_folder_name(settings.map_tiles);
  tiles.user_agent = std::string("vpnui/") + VPNUI_VERSION;
  return tiles;
}

/// The desktop build without a host takes the bridge's off-platform paths; every host counts as the phone.
RunningPlatform running_platform(const platform::HostChoice& host) {
  return host.kind == platform::HostKind::none ? RunningPlatform::desktop : RunningPlatform::android;
}

/// Values the automation `field` command reads from outside the scene tree.
void register_readouts(platform::Readouts& readouts) {
  // The callback looks the value up when a readout is requested, not when it is registered.
  readouts.add("AdControl.m_AdInfo.SDKInfo", [](engine::JsonWriter& out) {
    out.value(std::string_view(AdControl::Instance().m_AdInfo->SDKInfo()));
  });
}

int run_checked(const platform::Options& options) {
  if (!options.headless && platform::keep_session_bus_from_launching()) {
    engine::log_line("no D-Bus session bus: none is launched for the window's input methods");
  }
  if (!options.headless && platform::keep_compose_table_empty()) {
    engine::log_line("the window's input method reads an empty compose table: the program takes no typed text");
  }
  DeploymentSettings settings = read_settings(options);
  const AssetDirs assets = locate_assets();
  try {
    platform::CurlHttpClient::check_ca_file(settings.http_ca_file);
  } catch (const std::runtime_error& e) {
    throw SetupError(e.what());
  }
  // Started as soon as the run knows it needs them, so that they start while the layouts are read and the
  // window is made.
  std::unique_ptr<platform::DemoProcess> demo = spawn_demo_services(settings);
  // Read before the loader threads start: its reader's per-thread parser registers its clean-up with the
  // dynamic loader, which would wait while a thread opens a library.
  const engine::HostContract contract = read_contract(assets);
  // Both threads open shared libraries, and making a thread waits for the loader's lock while another
  // thread holds it to open one: each starts its work only once both have been made.
  std::promise<void> both_made;
  const std::shared_future<void> made = both_made.get_future().share();
  // Taken while the window is set up: the demo services' answer takes about as long as the window, and the
  // splash does not need it. Taken before the first frame, so a fault of theirs still ends the run before
  // anything is shown.
  std::future<Network> pending_network =
      std::async(std::launch::async, [settings, made, demo = std::move(demo)]() mutable {
        made.wait();
        return make_network(std::move(demo), settings);
      });
  // Opened while the layouts and the host are read: the window module's libraries take milliseconds to
  // map and relocate. A window's video set-up follows on the same thread, while the display makes its own
  // threads and starts on the first frame's pictures.
  std::promise<const platform::WindowModule*> window_opened;
  std::future<const platform::WindowModule*> window = window_opened.get_future();
  const std::future<void> window_set_up =
      std::async(std::launch::async, [made, &window_opened, headless = options.headless] {
        made.wait();
        const platform::WindowModule* module = nullptr;
        try {
          module = &window_module();
        } catch (const std::runtime_error&) {
          window_opened.set_exception(std::current_exception());
          return;
        }
        if (headless) {
          window_opened.set_value(module);
          return;
        }
        module->reserve_video_ahead();
        window_opened.set_value(module);
        module->set_up_video_ahead();
      });
  both_made.set_value();
  engine::ComponentTypes component_types;
  register_components(component_types);
  engine::Layout splash_layout = read_layout(assets, "Splash", component_types);
  engine::Layout main_layout = read_layout(assets, "Main", component_types);
  engine::Templates templates(assets.layouts / "prefabs", component_types);
  try {
    templates.load("Prefab/ListItem");
  } catch (const engine::LayoutError& e) {
    throw SetupError(e.what());
  }
  AndroidControl::Instance().SetPlatform(running_platform(options.host_choice()));

  // Declared in this order so that everything the engine's components may reach while the engine goes
  // (demo services, host, HTTP client, save store) outlives it.
  ProgramClock clock = make_clock(options);
  engine::Clock& engine_clock = std::visit([](engine::Clock& c) -> engine::Clock& { return c; }, clock);
  const platform::MadeHost host = make_host(options, settings, contract, engine_clock);
  const std::unique_ptr<platform::AutomationTransport> transport = make_transport(options);

  // The phone's language is the host's locale; a host that reports none leaves it to this machine's.
  const platform::SystemLanguageSource language(
      options.language, [channel = host.channel.get()] { return channel->locale(); });
  LanguageManager::Instance().SetSource([&language] { return language.current(); });

  const std::optional<engine::TileCacheSettings> tiles = tile_cache_settings(options, settings);
  engine::PictureStore pictures(assets.pictures);
  if (tiles) {
    pictures.set_tile_cache_dir(tiles->dir);
  }
  LanguageManager::Instance().SetPictures(&pictures);
  std::unique_ptr<platform::Display> display;
  try {
    platform::DisplayOptions display_options;
    display_options.headless = options.headless;
    display_options.first_pictures = splash_layout.pictures();
    window_size_from_environment(display_options);
    display = opened(window).create_display(display_options, pictures);
  } catch (const platform::DisplayError& e) {
    // A fault of the demo services' files is told first, as it is on a machine with a display.
    pending_network.get();
    throw SetupError(e.what());
  }

  const Network network = pending_network.get();
  // Only now, so that a fault of the settings leaves no data dir behind.
  const std::unique_ptr<engine::SaveStore> store = make_store(options);
  if (host.demo != nullptr && network.demo_services != nullptr) {
    host.demo->set_tunnel_watcher([services = network.demo_services.get()](std::optional<platform::DemoTunnel> tunnel) {
      services->set_tunnel(std::move(tunnel));
    });
  }
  const std::unique_ptr<platform::WorkerHttpClient> worker = make_http(settings, network.demo_services.get());
  BackgroundHttp http(*worker);

  engine::Engine engine(engine_clock);
  engine.set_host(host.channel.get());
  engine.set_expendable_messages(
      [&contract](const engine::HostMessage& message) { return contract.is_expendable(message); });
  engine.set_http(&http);
  engine.set_store(store.get());
  engine.tree().register_scene("Splash", [splash = scene_layout(std::move(splash_layout), assets, "Splash", component_types)](
                                             engine::SceneTree& tree) { splash.build_scene(tree); });
  const CatalogueEndpoint catalogue{network.catalogue_url, settings.catalogue_body};
  const LocationSettings location{network.geolocation_url, settings.map_zoom, tiles};
  engine.tree().register_scene("Main", [build = main_scene_builder(scene_layout(std::move(main_layout), assets, "Main",
                                                                                component_types),
                                                                   catalogue, templates, location,
                                                                   settings.still_connecting_seconds),
                                        show_fps = options.show_fps](engine::SceneTree& tree) {
    build(tree);
    if (show_fps) {
      activate_frame_rate_overlays(tree);
    }
  });

  StopSignals signals;
  FrameLoop loop(engine, clock, host.channel.get(), &http, *display, signals, options.fps);
  std::optional<platform::AutomationServer> server;
  if (transport) {
    platform::AutomationServices services;
    register_readouts(services.readouts);
    services.engine = &engine;
    services.component_types = &component_types;
    services.manual_clock = std::get_if<engine::ManualClock>(&clock);
    services.run_frame = [&loop] { loop.run_frame(); };
    services.stopping = [&signals] { return signals.stop_requested(); };
    services.record_host = host.record;
    services.screenshot = [&display, &engine](const std::string& path) { display->screenshot(engine.tree(), path); };
    server.emplace(std::move(services), *transport);
    loop.serve(*server, *transport);
  }

  try {
    engine.tree().load_scene("Splash");
  } catch (const engine::LayoutError& e) {
    throw SetupError(e.what());
  }
  std::optional<ScheduledShot> shot;
  if (options.screenshot) {
    shot = ScheduledShot{*options.screenshot, *options.screenshot_at};
  }
  return loop.run(shot);
}

}  // namespace

int run(const platform::Options& options) {
  try {
    try {
      // Neither returns in the demo services' process or the HTTP worker, which are this program run again.
      platform::serve_demo_services_if_asked(start_demo_services);
      platform::serve_http_worker_if_asked();
    } catch (const std::runtime_error& e) {
      throw SetupError(e.what());
    }
    return run_checked(options);
  } catch (const SetupError& e) {
    // Faults quote paths, names and values from outside; the line stays one line whatever they hold.
    std::fprintf(stderr, "vpnui: %s\n", engine::escape_controls(e.what()).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vpnui: %s\n", engine::escape_controls(e.what()).c_str());
    return 1;
  }
}

}  // namespace vpnui
