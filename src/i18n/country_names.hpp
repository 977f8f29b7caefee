// Country names for display beside a country code: the ISO 3166-1 short names in the five languages the app
// speaks (English, Chinese simplified, Estonian, French, German), from a table generated from the iso-codes
// package. The catalogue sends bare codes; the pages show the name under each code.
#pragma once

#include <string_view>

#include "engine/text/system_language.hpp"

/// The short name of a two-letter country code in either case ("de" and "DE" give "Germany", "Deutschland"
/// in German), or an empty text for a code the table does not hold. Every Chinese takes the simplified
/// names; a language the app does not speak takes the English ones.
std::string_view country_name(std::string_view code,
                              engine::SystemLanguage language = engine::SystemLanguage::English);

/// `country_name` in the app's language now.
std::string_view localised_country_name(std::string_view code);
