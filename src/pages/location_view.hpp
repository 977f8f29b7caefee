// The IP location page. Its content comes with its own component work; for now it slides in and
// out like every sliding page.
#pragma once

#include "src/pages/sliding_page.hpp"

class LocationView : public SlidingPage {};
