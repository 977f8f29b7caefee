// The server list page: one row per country of the catalogue (code, name, flag and a selection mark),
// opened from the home page's server card. Tapping a row makes that country's first catalogue entry the
// selected server and stores the row's index under "VpnSelect"; leaving the page (back control or Back
// key) repaints the home page's server and asks for the "switch_country" interstitial. While no catalogue
// is held, each opening asks the catalogue server first and builds the rows from a good answer.
//
// The rows are made from the "Prefab/ListItem" template, whose root carries a button and which holds the
// elements "Country" (label), "CountryIcon" and "Select" (images), and an optional "Name" label for the
// country's name. They are children of `m_Layout`, the list container named "Content", inside a scroll view.
//
// Errors: a template that cannot be read stops the rebuild after the old rows are gone (engine::LayoutError,
// logged by the frame); a stored catalogue that cannot be read leaves the list empty and writes one log line;
// advert requests the host cannot take throw engine::HostCallError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/component.hpp"
#include "src/net/vpn_records.hpp"

namespace engine {
class Image;
class Templates;
class VerticalLayout;
}  // namespace engine

class VpnNodeView final : public engine::Component {
 public:
  /// The list container, set by the page layout; the rows are its children.
  engine::VerticalLayout* m_Layout = nullptr;
  /// Where the rows' template comes from; handed in by the main scene's builder, not by the layout.
  engine::Templates* m_Templates = nullptr;

  /// The selection mark of each row, in row order.
  std::vector<engine::Image*> m_CountrySelect;
  /// The catalogue's entries as last read.
  std::vector<VpnData> m_VpnNode;
  /// The country code of each row, as sent (an entry without one has an absent code).
  std::vector<std::optional<std::string>> m_Country;
  /// The entry behind each row: the first catalogue entry of its country.
  std::vector<VpnData> m_VpnList;

  /// Slides the page in, then builds the rows (or asks for the catalogue first).
  void ShowView();
  /// Marks row `index` alone, makes its entry the selected server and stores the index. Throws
  /// std::out_of_range for an index that is not a row.
  void ClickNode(std::int32_t index);
  /// Repaints the home page's server, asks for the "switch_country" interstitial and slides the page out.
  void ClickBack();
  /// Opens the settings page.
  void ClickMenu();
  /// The Back-key check: a Back release while this page is topmost calls ClickBack.
  void update() override;

 private:
  void InitView();
  void RefreshView();
};
