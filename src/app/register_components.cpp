/*
 * Fills a component registry from the describe functions defined beside the classes. Most return
 * one description, which is added here; those for the information pages, the text languages and
 * the notice strip receive the registry itself and do their own adding.
 */
#include "src/app/register_components.hpp"

#include "engine/layout/component_types.hpp"

void register_components(engine::ComponentTypes& types) {
  types.add(describe_load_view());
  types.add(describe_main_app());
  types.add(describe_android_helper());
  types.add(describe_main_view());
  types.add(describe_vpn_node_view());
  types.add(describe_connect_success_view());
  types.add(describe_connection_timer());
  types.add(describe_speed_test_view());
  types.add(describe_location_view());
  types.add(describe_term_view());
  types.add(describe_progress_ad_view());
  types.add(describe_set_up_view());
  types.add(describe_feedback_view());
  describe_information_pages(types);
  describe_text_languages(types);
  describe_notice_strip(types);
  types.add(describe_sprite_language());
  types.add(describe_show_fps());
  types.add(describe_ui_base());
  types.add(describe_ui_root());
}
