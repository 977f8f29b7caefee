// The main scene as the program and the tests build it: the main layout, then the controller handed the
// catalogue endpoint it asks at start-up, the server list handed the templates its rows come from and the
// IP location page handed its geolocation URL and map zoom, before the scene's components wake; the page
// framework's manager loads its pages from the same templates.
#pragma once

#include "engine/layout/scene_layout.hpp"
#include "engine/layout/templates.hpp"
#include "engine/scene/scene_tree.hpp"
#include "src/app/main_app.hpp"
#include "src/pages/location_view.hpp"

/// A builder of `layout` that gives every controller in it `catalogue`, every server list `templates`
/// (which must outlive the scenes built, as the page framework's manager is handed them too) and every IP location page `location`. Throws engine::LayoutError
/// as building the layout does. Every controller also takes `still_connecting_seconds`.
engine::SceneTree::Builder main_scene_builder(engine::SceneLayout layout, CatalogueEndpoint catalogue,
                                              engine::Templates& templates, LocationSettings location = {},
                                              double still_connecting_seconds = kDefaultStillConnectingSeconds);
