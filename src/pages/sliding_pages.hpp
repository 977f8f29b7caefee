// The pages that so far only slide in and out like every sliding page, one class each so that layouts,
// the controller and the automation interface name each page on its own. A page leaves this file for one
// of its own once it has content of its own.
#pragma once

#include "src/pages/sliding_page.hpp"

/// The settings menu.
class SetUpView final : public SlidingPage {};
/// The FAQ page.
class FAQView final : public SlidingPage {};
/// The account page.
class AccountView final : public SlidingPage {};
/// The IP location page.
class LocationView final : public SlidingPage {};
/// The feedback and rating page.
class FeedbackView final : public SlidingPage {};
/// The about page.
class AboutView final : public SlidingPage {};
