/*
 * Writes a server entry through the caller's JSON writer, member by member; an absent text keeps
 * its key and gets null as its value.
 */
#include "src/net/vpn_records.hpp"

#include "engine/json/json_writer.hpp"

namespace {

void write_text(engine::JsonWriter& out, const std::optional<std::string>& text) {
  if (text) {
    out.value(std::string_view(*text));
  } else {
    out.null();
  }
}

}  // namespace

void write_vpn_data(engine::JsonWriter& out, const VpnData& entry) {
  out.begin_object();
  out.key("c");
  write_text(out, entry.c);
  out.key("i");
  write_text(out, entry.i);
  out.key("p").value(entry.p);
  out.end_object();
}
