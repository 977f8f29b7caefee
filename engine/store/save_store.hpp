// The key/value save store of the app: integer and boolean keys ("VpnSelect", "Term").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace engine {

using SaveValue = std::variant<std::int32_t, bool>;

class SaveStore {
 public:
  virtual ~SaveStore() = default;
  /// The integer stored under `key`, or `fallback` when the key is missing or holds a boolean.
  std::int32_t get_int(const std::string& key, std::int32_t fallback = 0) const;
  /// The boolean stored under `key`, or `fallback` when the key is missing or holds an integer.
  bool get_bool(const std::string& key, bool fallback = false) const;
  /// Stores the value in memory and persists the whole store; a failed write is logged, the value stays.
  void set_int(const std::string& key, std::int32_t value);
  void set_bool(const std::string& key, bool value);
  /// Every key and value, for the automation interface.
  const std::map<std::string, SaveValue>& values() const { return values_; }

 protected:
  /// Writes all values to storage; returns false (after logging one line) when it could not.
  virtual bool persist(const std::map<std::string, SaveValue>& values) = 0;
  std::map<std::string, SaveValue> values_;

 private:
  void set(const std::string& key, SaveValue value);
};

/// A store that keeps its values in memory only (tests, and runs without a data dir).
class MemorySaveStore final : public SaveStore {
 protected:
  bool persist(const std::map<std::string, SaveValue>&) override { return true; }
};

}  // namespace engine
