// The system language of the platform the program runs on. On a desktop it is read from the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty; on a phone the host reports its locale; the
// command line's --language overrides both. Locale names take the POSIX forms "de", "zh_TW",
// "fr_FR.UTF-8" (and "C", "POSIX"); the language is en, et, fr, de, or zh (zh_CN and zh_SG Simplified,
// zh_TW and zh_HK Traditional, any other zh plain Chinese); every other name is another language.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/result.hpp"
#include "engine/text/system_language.hpp"

namespace platform {

/// The language a locale name stands for; a name of no known form is another language.
engine::SystemLanguage language_of_locale(std::string_view name);

/// Checks a --language value: a POSIX locale name (language of two or three lower-case letters, an
/// optional _TERRITORY of two upper-case letters or three digits, an optional .codeset and @modifier), or
/// C or POSIX. The refusal names the value and the forms.
engine::Result<std::string> check_locale_name(std::string_view name);

/// The locale name of the environment (LC_ALL, LC_MESSAGES, LANG, the first set and not empty); empty
/// when none is.
std::string environment_locale();

/// Where the system language comes from, in order: the override, the host's locale when it reports one,
/// the environment. Asked afresh at every call.
class SystemLanguageSource {
 public:
  using HostLocale = std::function<std::optional<std::string>()>;

  SystemLanguageSource(std::optional<std::string> override_name, HostLocale host_locale)
      : override_(std::move(override_name)), host_locale_(std::move(host_locale)) {}

  engine::SystemLanguage current() const;

 private:
  std::optional<std::string> override_;
  HostLocale host_locale_;
};

}  // namespace platform
