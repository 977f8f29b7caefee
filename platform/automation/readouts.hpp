// Values the automation `field` command reads that are not a field of a component in the scene tree, such as
// the state of a single-instance class ("AdControl.m_AdInfo.SDKInfo"). The program fills them in by path and
// hands them to the automation server with its other services; `field` looks here before it looks at components.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/json/json_writer.hpp"

namespace platform {

class Readouts {
 public:
  /// Writes the value as one JSON value; may throw std::exception, which `field` answers as an error.
  using Write = std::function<void(engine::JsonWriter&)>;

  /// Registers (or replaces) the readout under `path`.
  void add(std::string path, Write write);
  /// The readout under `path`, or nullptr.
  const Write* find(std::string_view path) const;

 private:
  std::map<std::string, Write, std::less<>> by_path_;
};

}  // namespace platform
