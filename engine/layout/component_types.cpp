/*
 * Looks up component descriptions by name or by C++ type; the type index stores only a name, so
 * both routes end in by_name_, and an unknown key yields nullptr.
 */
#include "engine/layout/component_types.hpp"

namespace engine {

const FieldInfo* ComponentType::field(std::string_view field_name) const {
  for (const auto& f : fields) {
    if (f.name == field_name) {
      return &f;
    }
  }
  return nullptr;
}

const OperationInfo* ComponentType::operation(std::string_view op_name) const {
  for (const auto& o : operations) {
    if (o.name == op_name) {
      return &o;
    }
  }
  return nullptr;
}

void ComponentTypes::add(ComponentType type) {
  names_[type.type] = type.name;
  // The key is a separate copy, so the stored description keeps its own name when moved in.
  std::string name = type.name;
  by_name_.insert_or_assign(std::move(name), std::move(type));
}

// The pointer stays valid while other classes are added, since a std::map never relocates its
// elements.
const ComponentType* ComponentTypes::find(std::string_view name) const {
  const auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &it->second;
}

const ComponentType* ComponentTypes::find_type(std::type_index type) const {
  const auto it = names_.find(type);
  return it == names_.end() ? nullptr : find(it->second);
}

const ComponentType* ComponentTypes::find(const Component& component) const {
  return find_type(typeid(component));
}

}  // namespace engine
