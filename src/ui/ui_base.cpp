/*
 * Supplies the default behaviour of framework pages, their readable class names and the "type"
 * field of their layouts. describe_ui_page appends that field to a finished description; its
 * callbacks share one name table, so reading and writing a layer agree.
 */
#include "src/ui/ui_base.hpp"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/json/json_writer.hpp"
#include "engine/scene/node.hpp"

namespace {

struct LayerName {
  UIType type;
  std::string_view name;
};

// A new UIType value needs a row here, or its name is refused on reading and its number is written
// instead.
constexpr std::array<LayerName, 4> kLayerNames{{
    {UIType::Normal, "Normal"},
    {UIType::Fixed, "Fixed"},
    {UIType::PopUp, "PopUp"},
    {UIType::None, "None"},
}};

// Names must match exactly, case included; a value that is not a string ends in the same error.
UIType layer_from(const engine::LayoutValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    for (const LayerName& layer : kLayerNames) {
      if (layer.name == *text) {
        return layer.type;
      }
    }
  }
  throw engine::LayoutValueError(R"(expected "Normal", "Fixed", "PopUp" or "None")");
}

}  // namespace

void UIBase::Show() {
  node().set_active(true);
  engine::log_line("Show" + node().name());
}

void UIBase::Refresh() {}

void UIBase::Hide() { node().set_active(false); }

std::string ui_class_name(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. When it
  // fails, the raw type name is returned.
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name != nullptr ? std::string(name.get()) : std::string(type.name());
}

engine::ComponentType describe_ui_page(engine::ComponentType page) {
  engine::FieldInfo field;
  field.name = "type";
  field.kind = engine::FieldKind::value;
  // Runs the conversion just for its exception, so a bad value is reported without a component to
  // set.
  field.check = [](const engine::LayoutValue& value) { (void)layer_from(value); };
  // The cast is unchecked, so describe_ui_page may be given descriptions of UIBase classes only.
  field.set = [](engine::Component& c, const engine::LayoutValue& value) { static_cast<UIBase&>(c).type = layer_from(value); };
  field.write = [](const engine::Component& c, engine::JsonWriter& w) {
    const UIType type = static_cast<const UIBase&>(c).type;
    for (const LayerName& layer : kLayerNames) {
      if (layer.type == type) {
        w.value(layer.name);
        return;
      }
    }
    w.value(static_cast<std::int32_t>(type));
  };
  page.fields.push_back(std::move(field));
  return page;
}

engine::ComponentType describe_ui_base() { return describe_ui_page(engine::Describe<UIBase>("UIBase").done()); }
