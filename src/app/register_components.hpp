// Every component class of the app, written out in one place: the program, the tests and the benchmarks
// fill their registry with register_components before they read a layout. Each class's description (its
// layout fields and bindable operations) is defined beside the class.
#pragma once

namespace engine {
class ComponentTypes;
struct ComponentType;
}  // namespace engine

/// Adds the app's component classes to `types`.
void register_components(engine::ComponentTypes& types);

engine::ComponentType describe_load_view();
engine::ComponentType describe_main_app();
engine::ComponentType describe_android_helper();
engine::ComponentType describe_main_view();
engine::ComponentType describe_vpn_node_view();
engine::ComponentType describe_connect_success_view();
engine::ComponentType describe_connection_timer();
engine::ComponentType describe_speed_test_view();
engine::ComponentType describe_location_view();
engine::ComponentType describe_term_view();
engine::ComponentType describe_progress_ad_view();
engine::ComponentType describe_set_up_view();
engine::ComponentType describe_feedback_view();
/// The account, FAQ and about pages.
void describe_information_pages(engine::ComponentTypes& types);
/// TextLanguage and ValueTextLanguage.
void describe_text_languages(engine::ComponentTypes& types);
void describe_notice_strip(engine::ComponentTypes& types);
engine::ComponentType describe_sprite_language();
engine::ComponentType describe_show_fps();
/// The page framework's plain page and its root.
engine::ComponentType describe_ui_base();
engine::ComponentType describe_ui_root();
