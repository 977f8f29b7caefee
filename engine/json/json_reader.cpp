#include "engine/json/json_reader.hpp"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

namespace engine::json_detail {
namespace {

// Why a text was refused: the member where reading stopped ("nodes[3].p", empty when the fault is in the
// text as a whole) and what was wrong there.
struct JsonError {
  std::string path;
  std::string fault;

  std::string message() const { return path.empty() ? fault : path + ": " + fault; }
};

namespace od = simdjson::ondemand;
using simdjson::error_code;

constexpr std::string_view kWholeNumber = "a whole number in the 32-bit range";
// Longer values are cut in error messages, so that a refused megabyte string makes a readable log line.
constexpr std::size_t kShownBytes = 40;
// A thread keeps its buffers between reads up to this size, so that a catalogue of tens of thousands of
// entries (a few megabytes) is read again without allocating and faulting in its buffers anew; a larger
// text's buffers are released after it.
constexpr std::size_t kKeptBytes = std::size_t{8} << 20;
// Keys are compared in place by reading up to a name's length past them, and scanned eight bytes at a time.
static_assert(kMaxNameBytes + 8 < simdjson::SIMDJSON_PADDING);

// Parsing needs index buffers in proportion to the text and a copy with padding after it; one parser
// and one buffer per thread serve every read.
struct ThreadReader {
  od::parser parser;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view token) {
  while (!token.empty() && is_space(token.back())) {
    token.remove_suffix(1);
  }
  return token;
}

// At most kShownBytes of `token`, cut on a character boundary.
std::string shown(std::string_view token) {
  if (token.size() <= kShownBytes) {
    return std::string(token);
  }
  std::size_t end = kShownBytes;
  while (end > 0 && (static_cast<unsigned char>(token[end]) & 0xC0) == 0x80) {
    --end;
  }
  return std::string(token.substr(0, end)) + "...";
}

enum class NumberShape { malformed, integer, real };

// JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
NumberShape number_shape(std::string_view t) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  auto digits = [&] {
    const std::size_t start = i;
    while (i < n && is_digit(t[i])) {
      ++i;
    }
    return i > start;
  };
  if (i < n && t[i] == '-') {
    ++i;
  }
  if (i < n && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return NumberShape::malformed;
  }
  bool integer = true;
  if (i < n && t[i] == '.') {
    ++i;
    if (!digits()) {
      return NumberShape::malformed;
    }
    integer = false;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
      ++i;
    }
    if (!digits()) {
      return NumberShape::malformed;
    }
    integer = false;
  }
  if (i != n) {
    return NumberShape::malformed;
  }
  return integer ? NumberShape::integer : NumberShape::real;
}

std::string_view malformation(error_code code) {
  switch (code) {
    case simdjson::UTF8_ERROR:
      return "invalid UTF-8";
    case simdjson::UNCLOSED_STRING:
      return "unclosed string";
    case simdjson::UNESCAPED_CHARS:
      return "control character inside a string";
    case simdjson::STRING_ERROR:
      return "invalid escape in a string";
    case simdjson::NUMBER_ERROR:
      return "malformed number";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
      return "malformed literal";
    case simdjson::EMPTY:
      return "empty text";
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
      return "unclosed object or array, or text after the end";
    case simdjson::CAPACITY:
      return "text too large";
    case simdjson::MEMALLOC:
      return "not enough memory";
    default:
      return "malformed structure";
  }
}

// Puts `segment` ("nodes" or "[3]") in front of the path gathered so far on the way out.
void prepend(std::string& path, std::string_view segment) {
  std::string joined(segment);
  if (!path.empty() && path.front() != '[') {
    joined += '.';
  }
  joined += path;
  path = std::move(joined);
}

std::string index_segment(std::size_t index) { return "[" + std::to_string(index) + "]"; }

std::string_view type_name(od::json_type type) {
  switch (type) {
    case od::json_type::array:
      return "an array";
    case od::json_type::object:
      return "an object";
    case od::json_type::number:
      return "a number";
    case od::json_type::string:
      return "a string";
    case od::json_type::boolean:
      return "a boolean";
    case od::json_type::null:
      return "null";
  }
  return "a value";
}

class Walker {
 public:
  explicit Walker(JsonError& error) : error_(error) {}

  // Reads every member of `object`; with no `info`, every member is skipped (and checked).
  bool record(od::object object, const RecordInfo* info, void* target, int depth) {
    if (depth > kJsonMaxDepth) {
      return too_deep();
    }
    std::uint64_t given = 0;  // records with exact members: the fields met so far
    for (auto item : object) {
      if (error_code code = item.error()) {
        return malformed(code);
      }
      od::field&& field = std::move(item).value_unsafe();
      od::value& value = field.value();
      const char* key = reinterpret_cast<const char*>(field.key().raw());
      const FieldInfo* match = info ? find_written(*info, key) : nullptr;
      if (!match && has_escape(key, value)) {
        std::string_view unescaped;
        if (error_code code = field.unescaped_key().get(unescaped)) {
          malformed(code);
          prepend(error_.path, shown(written_key(key)));
          return false;
        }
        match = info ? find(*info, unescaped) : nullptr;
      }
      if (info != nullptr && info->exact_members && !exact_member(*info, match, given, key)) {
        return false;
      }
      if (!(match ? member(value, *match, target, depth) : skip(value, depth))) {
        prepend(error_.path, match ? std::string(match->name) : shown(written_key(key)));
        return false;
      }
    }
    return true;
  }

  // Refuses a member the record lacks or one given before; notes `match` in `given`.
  bool exact_member(const RecordInfo& info, const FieldInfo* match, std::uint64_t& given, const char* key) {
    if (match == nullptr) {
      fail("unknown member");
      prepend(error_.path, shown(written_key(key)));
      return false;
    }
    const std::uint64_t bit = std::uint64_t{1} << static_cast<std::size_t>(match - info.fields);
    if ((given & bit) != 0) {
      fail("given twice");
      prepend(error_.path, match->name);
      return false;
    }
    given |= bit;
    return true;
  }

  // The failure paths stay out of line, so that the walk itself stays small.
  [[gnu::cold, gnu::noinline]] bool fail(std::string fault) {
    error_.fault = std::move(fault);
    return false;
  }

  [[gnu::cold, gnu::noinline]] bool malformed(error_code code) {
    return fail("malformed JSON: " + std::string(malformation(code)));
  }

 private:
  // Keys are compared as they stand in the text (`key` is the byte after the opening quote); names hold
  // no quote or backslash and are shorter than the padding, so a name followed by a quote is the whole,
  // unescaped key. Only a key that holds an escape is unescaped, which also checks the escape.
  static const FieldInfo* find_written(const RecordInfo& info, const char* key) {
    for (std::size_t i = 0; i < info.count; ++i) {
      const std::string_view name = info.fields[i].name;
      if (key[name.size()] == '"' && std::memcmp(key, name.data(), name.size()) == 0) {
        return &info.fields[i];
      }
    }
    return nullptr;
  }

  // Between the key and its value stand only the closing quote, whitespace and the colon. Eight bytes at
  // a time (the padding makes reading past the value's first byte safe): a loop of varying length per
  // key costs a mispredicted branch each time.
  static bool has_escape(const char* key, od::value& value) {
    const char* end = value.raw_json_token().data();
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kOnes = 0x0101010101010101;
      constexpr std::uint64_t kHighs = 0x8080808080808080;
      for (; key < end; key += 8) {
        std::uint64_t word;
        std::memcpy(&word, key, sizeof word);
        word ^= kOnes * '\\';
        if (const std::uint64_t backslashes = (word - kOnes) & ~word & kHighs) {
          return key + std::countr_zero(backslashes) / 8 < end;
        }
      }
      return false;
    } else {
      return std::find(key, end, '\\') != end;
    }
  }

  // The key as written, for error paths.
  static std::string_view written_key(const char* key) {
    const char* end = key;
    while (*end != '"') {
      end += *end == '\\' ? 2 : 1;
    }
    return std::string_view(key, static_cast<std::size_t>(end - key));
  }

  static const FieldInfo* find(const RecordInfo& info, std::string_view key) {
    for (std::size_t i = 0; i < info.count; ++i) {
      if (info.fields[i].name == key) {
        return &info.fields[i];
      }
    }
    return nullptr;
  }

  [[gnu::cold, gnu::noinline]] bool malformed_number(std::string_view token) {
    return fail("malformed JSON: malformed number " + shown(token));
  }

  [[gnu::cold, gnu::noinline]] bool too_deep() {
    return fail("malformed JSON: nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
  }

  [[gnu::cold, gnu::noinline]] bool refused(std::string_view expected, od::value& value, od::json_type type) {
    std::string got = type == od::json_type::array || type == od::json_type::object
                          ? std::string(type_name(type))
                          : shown(trimmed(value.raw_json_token()));
    return fail("expected " + std::string(expected) + ", got " + got);
  }

  bool null(od::value& value, const FieldInfo& field, void* target) {
    bool is_null = false;
    if (value.is_null().get(is_null) || !is_null) {
      return malformed(simdjson::N_ATOM_ERROR);
    }
    field.reset(target);
    return true;
  }

  // Numbers are judged on their token, which is left for the object or array walk to step over.
  bool whole_number(od::value& value, od::json_type type, std::int32_t& out) {
    if (type != od::json_type::number) {
      return refused(kWholeNumber, value, type);
    }
    const std::string_view token = trimmed(value.raw_json_token());
    switch (number_shape(token)) {
      case NumberShape::malformed:
        return malformed_number(token);
      case NumberShape::real:
        return refused(kWholeNumber, value, type);
      case NumberShape::integer:
        break;
    }
    const auto [end, status] = std::from_chars(token.data(), token.data() + token.size(), out);
    if (status != std::errc() || end != token.data() + token.size()) {
      return refused(kWholeNumber, value, type);
    }
    return true;
  }

  bool any_number(od::value& value, od::json_type type, double& out) {
    if (type != od::json_type::number) {
      return refused("a number", value, type);
    }
    if (value.get_double().get(out)) {
      const std::string_view token = trimmed(value.raw_json_token());
      if (number_shape(token) == NumberShape::malformed) {
        return malformed_number(token);
      }
      return refused("a number in the 64-bit floating-point range", value, type);
    }
    return true;
  }

  bool member(od::value& value, const FieldInfo& field, void* target, int depth) {
    od::json_type type;
    if (error_code code = value.type().get(type)) {
      return malformed(code);
    }
    switch (field.kind) {
      case Kind::text:
      case Kind::string_only_text: {
        const bool takes_null = field.kind == Kind::text;
        if (type == od::json_type::null && takes_null) {
          return null(value, field, target);
        }
        if (type != od::json_type::string) {
          return refused(takes_null ? "a string or null" : "a string", value, type);
        }
        std::string_view text;
        if (error_code code = value.get_string().get(text)) {
          return malformed(code);
        }
        static_cast<std::string*>(field.storage(target))->assign(text);
        return true;
      }
      case Kind::int32:
      case Kind::whole_float:
      case Kind::whole_double: {
        std::int32_t number = 0;
        if (!whole_number(value, type, number)) {
          return false;
        }
        void* storage = field.storage(target);
        if (field.kind == Kind::int32) {
          *static_cast<std::int32_t*>(storage) = number;
        } else if (field.kind == Kind::whole_float) {
          *static_cast<float*>(storage) = static_cast<float>(number);
        } else {
          *static_cast<double*>(storage) = number;
        }
        return true;
      }
      case Kind::any_float:
      case Kind::any_double: {
        double number = 0;
        if (!any_number(value, type, number)) {
          return false;
        }
        if (field.kind == Kind::any_double) {
          *static_cast<double*>(field.storage(target)) = number;
          return true;
        }
        if (std::fabs(number) > std::numeric_limits<float>::max()) {
          return refused("a number in the 32-bit floating-point range", value, type);
        }
        *static_cast<float*>(field.storage(target)) = static_cast<float>(number);
        return true;
      }
      case Kind::boolean: {
        if (type != od::json_type::boolean) {
          return refused("true or false", value, type);
        }
        bool flag = false;
        if (value.get_bool().get(flag)) {
          return malformed(simdjson::T_ATOM_ERROR);
        }
        *static_cast<bool*>(field.storage(target)) = flag;
        return true;
      }
      case Kind::record: {
        if (type == od::json_type::null) {
          return null(value, field, target);
        }
        if (type != od::json_type::object) {
          return refused("an object or null", value, type);
        }
        od::object object;
        if (error_code code = value.get_object().get(object)) {
          return malformed(code);
        }
        return record(object, field.nested, field.storage(target), depth + 1);
      }
      case Kind::records: {
        if (type == od::json_type::null) {
          return null(value, field, target);
        }
        if (type != od::json_type::array) {
          return refused("an array or null", value, type);
        }
        return records(value, field, field.storage(target), depth + 1);
      }
    }
    return fail("unknown member kind");
  }

  bool records(od::value& value, const FieldInfo& field, void* array, int depth) {
    if (depth > kJsonMaxDepth) {
      return too_deep();
    }
    od::array elements;
    if (error_code code = value.get_array().get(elements)) {
      return malformed(code);
    }
    std::size_t index = 0;
    for (auto item : elements) {
      if (!record_element(item, field, array, depth)) {
        prepend(error_.path, index_segment(index));
        return false;
      }
      ++index;
    }
    return true;
  }

  bool record_element(simdjson::simdjson_result<od::value> item, const FieldInfo& field, void* array, int depth) {
    od::value element;
    od::json_type type;
    if (error_code code = std::move(item).get(element)) {
      return malformed(code);
    }
    if (error_code code = element.type().get(type)) {
      return malformed(code);
    }
    if (type != od::json_type::object) {
      return refused("an object", element, type);
    }
    od::object object;
    if (error_code code = element.get_object().get(object)) {
      return malformed(code);
    }
    return record(object, field.nested, field.append(array), depth + 1);
  }

  // A member the record lacks: walked only to check that it is well-formed.
  bool skip(od::value& value, int depth) {
    od::json_type type;
    if (error_code code = value.type().get(type)) {
      return malformed(code);
    }
    switch (type) {
      case od::json_type::object: {
        od::object object;
        if (error_code code = value.get_object().get(object)) {
          return malformed(code);
        }
        return record(object, nullptr, nullptr, depth + 1);
      }
      case od::json_type::array: {
        if (depth + 1 > kJsonMaxDepth) {
          return too_deep();
        }
        od::array elements;
        if (error_code code = value.get_array().get(elements)) {
          return malformed(code);
        }
        std::size_t index = 0;
        for (auto item : elements) {
          od::value element;
          if (error_code code = std::move(item).get(element); code || !skip(element, depth + 1)) {
            if (code) {
              malformed(code);
            }
            prepend(error_.path, index_segment(index));
            return false;
          }
          ++index;
        }
        return true;
      }
      case od::json_type::string: {
        std::string_view text;
        if (error_code code = value.get_string().get(text)) {
          return malformed(code);
        }
        return true;
      }
      case od::json_type::number: {
        const std::string_view token = trimmed(value.raw_json_token());
        if (number_shape(token) == NumberShape::malformed) {
          return malformed_number(token);
        }
        return true;
      }
      case od::json_type::boolean: {
        bool flag = false;
        if (value.get_bool().get(flag)) {
          return malformed(simdjson::T_ATOM_ERROR);
        }
        return true;
      }
      case od::json_type::null: {
        bool is_null = false;
        if (value.is_null().get(is_null) || !is_null) {
          return malformed(simdjson::N_ATOM_ERROR);
        }
        return true;
      }
    }
    return malformed(simdjson::TAPE_ERROR);
  }

  JsonError& error_;
};

bool read_document(ThreadReader& reader, std::string_view text, const RecordInfo& info, void* record,
                   JsonError& error) {
  Walker walker(error);
  const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
  if (reader.capacity < needed) {
    reader.buffer = std::make_unique_for_overwrite<char[]>(needed);
    reader.capacity = needed;
  }
  if (!text.empty()) {
    std::memcpy(reader.buffer.get(), text.data(), text.size());
  }
  // The byte after the text is read as if it were a structural character; zeros keep it neutral.
  std::memset(reader.buffer.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);

  od::document document;
  if (error_code code = reader.parser.iterate(reader.buffer.get(), text.size(), reader.capacity).get(document)) {
    return walker.malformed(code);
  }
  od::json_type type;
  if (error_code code = document.type().get(type)) {
    return walker.malformed(code);
  }
  if (type != od::json_type::object) {
    return walker.fail("expected an object at the top level, got " + std::string(type_name(type)));
  }
  od::object object;
  if (error_code code = document.get_object().get(object)) {
    return walker.malformed(code);
  }
  if (!walker.record(object, &info, record, 1)) {
    return false;
  }
  if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) {
    return walker.fail("malformed JSON: text after the end of the object");
  }
  return true;
}

ThreadReader& thread_reader() {
  thread_local ThreadReader reader;
  return reader;
}

void release_if_large(ThreadReader& reader) {
  if (reader.capacity > kKeptBytes) {
    reader.parser = od::parser{};
    reader.buffer.reset();
    reader.capacity = 0;
  }
}

}  // namespace

std::optional<std::string> read_record(std::string_view text, const RecordInfo& info, void* record) {
  ThreadReader& reader = thread_reader();
  JsonError error;
  bool read = false;
  try {
    read = read_document(reader, text, info, record, error);
  } catch (const std::bad_alloc&) {
    release_if_large(reader);
    return "not enough memory to read a text of " + std::to_string(text.size()) + " bytes";
  }
  release_if_large(reader);
  if (!read) {
    return error.message();
  }
  return std::nullopt;
}

}  // namespace engine::json_detail
