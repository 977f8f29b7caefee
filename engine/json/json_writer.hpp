// Writes the app's own JSON texts (the connect message, host protocol lines, automation answers):
// members in the order written, no whitespace, strings escaped by `append_json_string`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

/// Appends `text` (UTF-8) as a JSON string: `"` and `\` get a backslash; line feed, carriage return, tab,
/// form feed and backspace are \n \r \t \f \b; every other character below 32 or above 126 is \u with the
/// four upper-case hex digits of each UTF-16 code unit; everything else stands as itself.
/// Bytes that are not valid UTF-8 are written as \uFFFD, one for each broken-off sequence (a lone byte,
/// or the longest start of a sequence that ends early), as Unicode recommends.
void append_json_string(std::string& out, std::string_view text);

/// A streaming writer; commas between members and elements are placed by the writer.
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  /// Writes a member name; the next value call writes its value.
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(std::int64_t number);
  JsonWriter& value(std::int32_t number) { return value(static_cast<std::int64_t>(number)); }
  /// Shortest text that reads back as the same double; non-finite numbers are written as null.
  JsonWriter& value(double number);
  JsonWriter& value(bool flag);
  JsonWriter& null();
  /// Inserts already-written JSON text as one value.
  JsonWriter& raw(std::string_view json);
  const std::string& str() const { return out_; }
  /// The text written so far; the writer starts again empty.
  std::string take() {
    std::string text = std::move(out_);
    out_.clear();
    need_comma_ = false;
    return text;
  }

 private:
  void separate();
  std::string out_;
  bool need_comma_ = false;
};

}  // namespace engine
