/*
 * Turns the catalogue text held by MainApp into list rows, one per distinct country, and turns a
 * tap on a row into the selected server. ShowView either rebuilds at once from the held text or
 * posts a request whose accepted answer leads to the same RefreshView. That method fills m_VpnList
 * and m_CountrySelect in step, so one index names the row, its mark, its entry and the stored
 * selection.
 */
#include "src/pages/vpn_node_view.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/log.hpp"
#include "engine/json/json_reader.hpp"
#include "engine/layout/component_types.hpp"
#include "engine/layout/templates.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/widgets.hpp"
#include "src/ads/ad_control.hpp"
#include "src/app/main_app.hpp"
#include "src/app/register_components.hpp"
#include "src/i18n/country_names.hpp"
#include "src/net/catalogue.hpp"
#include "src/net/http_restful.hpp"
#include "src/pages/main_view.hpp"
#include "src/pages/page_presentation.hpp"

namespace {

constexpr const char* kRowTemplate = "Prefab/ListItem";
constexpr const char* kContainerName = "Content";
constexpr const char* kSelectedMark = "Texture/UI/jiedian_xuanzhong";
constexpr const char* kOtherMark = "Texture/UI/jiedian_weixuan";
constexpr const char* kSavedIndexKey = "VpnSelect";

const char* Mark(bool selected) { return selected ? kSelectedMark : kOtherMark; }

// Gives null both for a missing child and for a child without the widget, so callers need one test
// and a template may leave a part out.
template <class Widget>
Widget* RowPart(engine::Node& row, const char* name) {
  engine::Node* part = row.child(name);
  return part == nullptr ? nullptr : part->get_component<Widget>();
}

}  // namespace

engine::ComponentType describe_vpn_node_view() {
  return engine::Describe<VpnNodeView>("VpnNodeView")
      .ref("m_Layout", &VpnNodeView::m_Layout)
      .op("ShowView", &VpnNodeView::ShowView)
      .op("ClickNode", &VpnNodeView::ClickNode)
      .op("ClickBack", &VpnNodeView::ClickBack)
      .op("ClickMenu", &VpnNodeView::ClickMenu)
      .done();
}

void VpnNodeView::ShowView() {
  pages::slide_in(node());
  InitView();
}

void VpnNodeView::InitView() {
  MainApp& app = MainApp::Current();
  // A held catalogue is reused without a request. While it is empty, a second opening posts again
  // even if the first answer is still on its way.
  if (!app.m_NodeData.empty()) {
    RefreshView();
    return;
  }
  if (!app.m_Catalogue.url) {
    engine::log_line("VpnNodeView: no catalogue endpoint is set, the catalogue is not requested");
    return;
  }
  // Waiting requests are never cancelled: each answer that arrives is applied, the page hidden or not.
  HttpRestful::Instance().Post(*app.m_Catalogue.url, app.m_Catalogue.body, [this](bool bl, const std::string& str) {
    MainApp& current = MainApp::Current();
    // RefreshView reads m_NodeData afresh, so the answer has to be applied before it runs; an
    // answer that is not accepted leaves the rows as they are.
    if (apply_catalogue_answer(bl, str, current.m_NodeData, current.m_VpnData) == CatalogueOutcome::accepted) {
      RefreshView();
    }
  });
}

void VpnNodeView::RefreshView() {
  // The name test spares the list container while the old rows under it are destroyed, so the
  // layout has to keep calling it "Content".
  m_Layout->node().walk([](engine::Node& n) {
    if (n.name() != kContainerName) {
      n.destroy();
    }
  });
  // These pointers lead into the rows just destroyed. Clearing them here, before the early return
  // below, keeps ClickNode from painting dead images.
  m_CountrySelect.clear();
  // With nothing stored the first row gets the mark; a stored index past the last row marks none.
  // The index decides the mark alone, and m_VpnData is not changed by a rebuild.
  const std::int32_t saved = engine::Engine::current().store().get_int(kSavedIndexKey, 0);

  engine::Result<VpnNode> catalogue = engine::read_json<VpnNode>(MainApp::Current().m_NodeData);
  if (!catalogue) {
    engine::log_warning("VpnNodeView: the stored catalogue cannot be read: " + catalogue.error());
    return;
  }
  m_VpnNode = std::move(catalogue->nodes).value_or(std::vector<VpnData>{});

  m_Country.clear();
  m_VpnList.clear();
  for (const VpnData& entry : m_VpnNode) {
    // Keeps the first entry of each country in catalogue order: codes US, DE, US, JP give rows US,
    // DE, JP, so JP has row index 2 although it is entry 3. Absent codes compare equal and share
    // one row.
    if (std::find(m_Country.begin(), m_Country.end(), entry.c) == m_Country.end()) {
      m_Country.push_back(entry.c);
      m_VpnList.push_back(entry);
    }
  }

  // Tested before the loop, so missing templates are reported even when the catalogue has no
  // entries.
  if (m_Templates == nullptr) {
    throw std::logic_error("VpnNodeView: no row templates were handed in");
  }
  engine::Node& content = m_Layout->node();
  if (engine::Node* view = content.parent(); view != nullptr) {
    if (auto* scroll = view->get_component<engine::ScrollView>()) {
      scroll->scroll_to_top();
    }
  }
  for (std::size_t k = 0; k < m_VpnList.size(); ++k) {
    const std::string code = m_VpnList[k].c.value_or(std::string());
    engine::Node& row = content.add_child(m_Templates->instantiate(kRowTemplate));
    if (auto* label = RowPart<engine::Label>(row, "Country")) {
      label->set_text(code);
    }
    if (auto* name = RowPart<engine::Label>(row, "Name")) {
      name->set_text(std::string(localised_country_name(code)));
    }
    if (auto* flag = RowPart<engine::Image>(row, "CountryIcon")) {
      flag->set_picture(flag_picture(code));
    }
    // A constant per row, captured by value, so that each button keeps its own number after the
    // loop counter has moved on.
    const auto index = static_cast<std::int32_t>(k);
    if (auto* button = row.get_component<engine::Button>()) {
      button->set_action("VpnNodeView.ClickNode", index, [this, index] { ClickNode(index); });
    }
    engine::Image* mark = RowPart<engine::Image>(row, "Select");
    // A missing mark is stored as null instead of being skipped; otherwise later marks would move
    // down and no longer match their row index.
    m_CountrySelect.push_back(mark);
    if (mark != nullptr) {
      mark->set_picture(Mark(index == saved));
    }
  }
}

void VpnNodeView::ClickNode(std::int32_t index) {
  for (std::size_t k = 0; k < m_CountrySelect.size(); ++k) {
    if (m_CountrySelect[k] != nullptr) {
      m_CountrySelect[k]->set_picture(Mark(static_cast<std::int32_t>(k) == index));
    }
  }
  // A negative index turns into a huge size_t, so at() throws for it just as for one past the end,
  // and the stored index stays unchanged.
  MainApp::Current().m_VpnData = m_VpnList.at(static_cast<std::size_t>(index));
  engine::Engine::current().store().set_int(kSavedIndexKey, index);
}

void VpnNodeView::ClickBack() {
  // ClickNode changes m_VpnData without touching the home page, so the new choice is painted there
  // on leaving.
  MainApp::Current().m_MainView->RefreshView();
  AdControl::Instance().ShowIntAd("switch_country");
  pages::slide_out(node());
}

void VpnNodeView::ClickMenu() { MainApp::Current().ShowSetUpView(); }

void VpnNodeView::update() {
  if (pages::back_pressed_on_top(*this)) {
    ClickBack();
  }
}
