// Country names for display beside a country code: the English short names of ISO 3166-1. The
// catalogue sends bare codes; the server list shows the name under each code.
#pragma once

#include <string_view>

/// The English short name of a two-letter country code in either case ("de" and "DE" give "Germany"),
/// or an empty text for a code the table does not hold.
std::string_view country_name(std::string_view code);
