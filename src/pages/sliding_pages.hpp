// The pages that so far only slide in and out like every sliding page, one class each so that layouts,
// the controller and the automation interface name each page on its own. A page leaves this file for one
// of its own once it has content of its own.
#pragma once

#include "src/pages/sliding_page.hpp"

/// The IP location page.
class LocationView final : public SlidingPage {};
