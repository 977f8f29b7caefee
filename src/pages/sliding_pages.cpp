/*
 * Builds component types for pages without code of their own: a table pairs each type name with a
 * template instance that binds ShowView and ClickBack, and one loop adds them all to the registry
 * passed in.
 */
#include "src/pages/sliding_pages.hpp"

#include <string>
#include <utility>

#include "engine/layout/component_types.hpp"
#include "src/app/register_components.hpp"

namespace {

template <class Page>
engine::ComponentType describe_sliding_page(std::string name) {
  return engine::Describe<Page>(std::move(name)).op("ShowView", &Page::ShowView).op("ClickBack", &Page::ClickBack).done();
}

struct SlidingPageEntry {
  const char* name;
  engine::ComponentType (*describe)(std::string name);
};

constexpr SlidingPageEntry kSlidingPages[] = {
    {"LocationView", describe_sliding_page<LocationView>},
};

}  // namespace

void describe_sliding_pages(engine::ComponentTypes& types) {
  for (const SlidingPageEntry& page : kSlidingPages) {
    types.add(page.describe(page.name));
  }
}
