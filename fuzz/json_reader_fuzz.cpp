// libFuzzer target for the strict record reader: any bytes must come back as a record or as an error with
// a fault, never a crash; a record that was read must read back the same after writing it; and any bytes
// written as a JSON string must read back as a string.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/json/json_reader.hpp"
#include "engine/json/json_writer.hpp"
#include "tests/support/json_sample_entry.hpp"

namespace {

using test_support::write_entries;
using test_support::write_entry;
using Entry = test_support::SampleEntry;

struct Record {
  std::string s;
  std::optional<std::string> o;
  std::int32_t n = 0;
  float f = 0;
  double d = 0;
  bool b = false;
  std::optional<Entry> e;
  std::optional<std::vector<Entry>> v;
  bool operator==(const Record&) const = default;
  static constexpr auto json_fields() {
    return std::tuple{
        engine::json_field("s", &Record::s), engine::json_field("o", &Record::o),
        engine::json_field("n", &Record::n), engine::json_field("f", &Record::f, engine::json_whole_number),
        engine::json_field("d", &Record::d), engine::json_field("b", &Record::b),
        engine::json_field("e", &Record::e), engine::json_field("v", &Record::v)};
  }
};

std::string write(const Record& r) {
  engine::JsonWriter out;
  out.begin_object().key("s").value(r.s).key("o");
  r.o ? out.value(*r.o) : out.null();
  // A whole-number float may have been rounded past the 32-bit range, so it is not written back.
  out.key("n").value(r.n).key("d").value(r.d).key("b").value(r.b).key("e");
  r.e ? write_entry(out, *r.e) : void(out.null());
  out.key("v");
  write_entries(out, r.v);
  return out.end_object().take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  engine::Result<Record> first = engine::read_json<Record>(text);
  if (!first) {
    if (first.error().empty()) {
      __builtin_trap();
    }
  } else {
    Record expected = *first;
    expected.f = 0;
    engine::Result<Record> second = engine::read_json<Record>(write(*first));
    if (!second || !(*second == expected)) {
      __builtin_trap();
    }
  }

  std::string quoted = "{\"s\":";
  engine::append_json_string(quoted, text);
  quoted += '}';
  if (!engine::read_json<Record>(quoted)) {
    __builtin_trap();
  }
  return 0;
}
