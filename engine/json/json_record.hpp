// Declares how a plain record maps to a JSON object, for `read_json` (json_reader.hpp). A record lists
// its members once, in a static member function; the rule of each member follows from its C++ type:
//
//   struct VpnData {
//     std::optional<std::string> c;
//     std::optional<std::string> i;
//     std::int32_t p = 0;
//     static constexpr auto json_fields() {
//       return std::tuple{engine::json_field("c", &VpnData::c), engine::json_field("i", &VpnData::i),
//                         engine::json_field("p", &VpnData::p)};
//     }
//   };
//
// Member types and the JSON they take (null "resets" a member to its value in a default-made record):
//   std::string, std::optional<std::string>   a string, or null
//   the same + engine::json_string_only       a string only (null is refused)
//   std::int32_t                              an integer token (no fraction, no exponent) in the 32-bit range
//   float + engine::json_whole_number         the same integer rule, converted to float
//   double (+ engine::json_any_number)        any number, integers included
//   float + engine::json_any_number, double + engine::json_whole_number   as the marker says
//   bool                                      true or false
//   a record R, std::optional<R>              an object, or null
//   std::vector<R>, std::optional<std::vector<R>>   an array of objects, or null
// A float member without a marker does not compile, so the rule is always written where it is chosen.
// Names are checked at compile time where a record is read: unique, at most 48 bytes, no quote or backslash.
//
// Members the record lacks are skipped and a repeated member replaces the earlier one, as readers of
// answers and messages need. A record written by hand (the settings file), where a misspelt or doubled key
// must not pass unnoticed, declares `static constexpr bool json_exact_members = true;`: a member it lacks
// or a member given twice is then refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

/// Marker: the member takes only an integer token in the 32-bit range (2048, not 2048.0 or 1e3).
struct JsonWholeNumber {};
inline constexpr JsonWholeNumber json_whole_number{};
/// Marker: the member takes any JSON number.
struct JsonAnyNumber {};
inline constexpr JsonAnyNumber json_any_number{};

/// Marker: a text member takes only a string; null is refused instead of resetting it.
struct JsonStringOnly {};
inline constexpr JsonStringOnly json_string_only{};

/// One member of a record: its JSON name (matched exactly, case-sensitive) and the C++ member.
template <class Record, class Member, class Rule = void>
struct JsonField {
  std::string_view name;
  Member Record::*member;
};

template <class Record, class Member>
constexpr JsonField<Record, Member> json_field(std::string_view name, Member Record::*member) {
  return {name, member};
}
template <class Record, class Member>
constexpr JsonField<Record, Member, JsonWholeNumber> json_field(std::string_view name, Member Record::*member,
                                                                JsonWholeNumber) {
  return {name, member};
}
template <class Record, class Member>
constexpr JsonField<Record, Member, JsonAnyNumber> json_field(std::string_view name, Member Record::*member,
                                                              JsonAnyNumber) {
  return {name, member};
}
template <class Record, class Member>
constexpr JsonField<Record, Member, JsonStringOnly> json_field(std::string_view name, Member Record::*member,
                                                               JsonStringOnly) {
  return {name, member};
}

/// A type that declares its members with `static constexpr auto json_fields()`.
template <class T>
concept JsonRecord = std::is_default_constructible_v<T> && requires {
  T::json_fields();
};

// The reader in json_reader.cpp walks these tables, so the header stays free of the parser.
namespace json_detail {

enum class Kind : std::uint8_t {
  text,
  string_only_text,
  int32,
  whole_float,
  any_float,
  whole_double,
  any_double,
  boolean,
  record,
  records
};

struct RecordInfo;

struct FieldInfo {
  std::string_view name;
  Kind kind;
  /// The member's storage: a std::string (both text kinds), int32_t, float, double, bool, record or
  /// std::vector of records. An optional member is engaged first; a record is set to its default and an array emptied, so that
  /// a repeated member replaces the earlier one.
  void* (*storage)(void* record);
  /// Sets the member to its value in a default-made record (a JSON null).
  void (*reset)(void* record);
  /// record and records kinds: the nested record's table, and for records a function that appends a
  /// default element to the vector and returns it.
  const RecordInfo* nested;
  void* (*append)(void* array);
};

struct RecordInfo {
  const FieldInfo* fields;
  std::size_t count;
  /// Members the record lacks and members given twice are refused (`json_exact_members`).
  bool exact_members = false;
};

template <class>
inline constexpr bool always_false = false;
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

template <class T>
struct unwrap_optional {
  using type = T;
};
template <class T>
struct unwrap_optional<std::optional<T>> {
  using type = T;
};

template <class T>
const T& defaults() {
  static const T value{};
  return value;
}

template <class Member, class Rule>
constexpr Kind kind_of() {
  using Plain = typename unwrap_optional<Member>::type;
  if constexpr (std::is_same_v<Plain, std::string>) {
    static_assert(std::is_void_v<Rule> || std::is_same_v<Rule, JsonStringOnly>, "a text member takes no number marker");
    return std::is_same_v<Rule, JsonStringOnly> ? Kind::string_only_text : Kind::text;
  } else if constexpr (std::is_same_v<Rule, JsonStringOnly>) {
    static_assert(always_false<Member>, "only a text member takes engine::json_string_only");
    return Kind::text;
  } else if constexpr (is_optional<Member>::value && !JsonRecord<Plain> && !is_vector<Plain>::value) {
    static_assert(always_false<Member>, "only texts, records and arrays of records may be optional");
    return Kind::text;
  } else if constexpr (std::is_same_v<Member, std::int32_t>) {
    static_assert(!std::is_same_v<Rule, JsonAnyNumber>, "an int32_t member takes whole numbers only");
    return Kind::int32;
  } else if constexpr (std::is_same_v<Member, float>) {
    static_assert(!std::is_void_v<Rule>, "a float member needs engine::json_whole_number or engine::json_any_number");
    return std::is_same_v<Rule, JsonWholeNumber> ? Kind::whole_float : Kind::any_float;
  } else if constexpr (std::is_same_v<Member, double>) {
    return std::is_same_v<Rule, JsonWholeNumber> ? Kind::whole_double : Kind::any_double;
  } else if constexpr (std::is_same_v<Member, bool>) {
    static_assert(std::is_void_v<Rule>, "a bool member takes no number marker");
    return Kind::boolean;
  } else if constexpr (JsonRecord<Plain>) {
    static_assert(std::is_void_v<Rule>, "a record member takes no number marker");
    return Kind::record;
  } else if constexpr (is_vector<Plain>::value && JsonRecord<typename Plain::value_type>) {
    static_assert(std::is_void_v<Rule>, "an array member takes no number marker");
    return Kind::records;
  } else {
    static_assert(always_false<Member>, "this member type has no JSON rule");
    return Kind::text;
  }
}

template <class T>
inline constexpr auto fields_of = T::json_fields();

template <class T, std::size_t I>
using field_member_t = typename std::remove_cvref_t<decltype(std::get<I>(fields_of<T>))>;

template <class T>
struct field_types;
template <class Record, class Member, class Rule>
struct field_types<JsonField<Record, Member, Rule>> {
  using record = Record;
  using member = Member;
  using rule = Rule;
};

template <JsonRecord T>
struct RecordTable;

template <class T, std::size_t I>
inline constexpr auto member_of = std::get<I>(fields_of<T>).member;

template <class T, std::size_t I>
constexpr FieldInfo field_info() {
  using Types = field_types<field_member_t<T, I>>;
  using Member = typename Types::member;
  using Plain = typename unwrap_optional<Member>::type;
  static_assert(std::is_same_v<typename Types::record, T>, "json_fields() lists a member of another record");
  constexpr Kind kind = kind_of<Member, typename Types::rule>();
  FieldInfo info{std::get<I>(fields_of<T>).name, kind, nullptr, nullptr, nullptr, nullptr};
  info.storage = [](void* record) -> void* {
    Member& value = static_cast<T*>(record)->*member_of<T, I>;
    if constexpr (is_optional<Member>::value) {
      return &value.emplace();
    } else if constexpr (JsonRecord<Member>) {
      value = defaults<T>().*member_of<T, I>;
      return &value;
    } else if constexpr (is_vector<Member>::value) {
      value.clear();
      return &value;
    } else {
      return &value;
    }
  };
  info.reset = [](void* record) { static_cast<T*>(record)->*member_of<T, I> = defaults<T>().*member_of<T, I>; };
  if constexpr (kind == Kind::record) {
    info.nested = &RecordTable<Plain>::info;
  } else if constexpr (kind == Kind::records) {
    info.nested = &RecordTable<typename Plain::value_type>::info;
    info.append = [](void* array) -> void* { return &static_cast<Plain*>(array)->emplace_back(); };
  }
  return info;
}

/// Names must be unique, at most kMaxNameBytes long and free of `"` and `\` (keys are compared as they
/// stand in the text, which the reader pads by more than that).
inline constexpr std::size_t kMaxNameBytes = 48;
template <std::size_t N>
constexpr bool names_are_plain_and_unique(const std::array<FieldInfo, N>& fields) {
  for (std::size_t a = 0; a < N; ++a) {
    if (fields[a].name.size() > kMaxNameBytes) {
      return false;
    }
    for (char c : fields[a].name) {
      if (c == '"' || c == '\\') {
        return false;
      }
    }
    for (std::size_t b = a + 1; b < N; ++b) {
      if (fields[a].name == fields[b].name) {
        return false;
      }
    }
  }
  return true;
}

template <JsonRecord T>
struct RecordTable {
  template <std::size_t... I>
  static constexpr std::array<FieldInfo, sizeof...(I)> make(std::index_sequence<I...>) {
    return {field_info<T, I>()...};
  }
  static constexpr auto fields = make(std::make_index_sequence<std::tuple_size_v<decltype(fields_of<T>)>>{});
  static_assert(names_are_plain_and_unique(fields),
                "json_fields() names must be unique, at most 48 bytes, and hold no quote or backslash");
  static constexpr bool exact_members = [] {
    if constexpr (requires { T::json_exact_members; }) {
      return T::json_exact_members;
    } else {
      return false;
    }
  }();
  // The reader notes the members given in one 64-bit mask.
  static_assert(!exact_members || fields.size() <= 64, "a record with json_exact_members has at most 64 members");
  static constexpr RecordInfo info{fields.data(), fields.size(), exact_members};
};

}  // namespace json_detail
}  // namespace engine
