// The save store kept in one file of the data dir, "store.json": the whole store is written to a
// temporary file beside it, flushed and renamed over the old file, so a crash never leaves half a file.
// File: {"format":"vpnui-store","version":1,"values":{"VpnSelect":0,"Term":true}}, integers as JSON
// integers in the 32-bit range, booleans as true/false.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "engine/store/save_store.hpp"

namespace platform {

class FileSaveStore final : public engine::SaveStore {
 public:
  static constexpr const char* kFileName = "store.json";
  /// The temporary file of a write in progress; one left behind by a crash is removed at opening.
  static constexpr const char* kTempFileName = "store.json.tmp";
  /// A file that is not a readable store of ours is renamed to this prefix plus the first free n from 1.
  static constexpr const char* kSetAsidePrefix = "store.json.bad-";

  /// Opens the store kept in `dir`, creating the dir (mode 0700) when missing. Never throws for a fault of
  /// the dir or the file; instead, each writes one log line and the store starts empty (the defaults):
  /// - no file: an empty store, no log line;
  /// - a file that cannot be read, or is not a store of ours (not JSON, truncated, another format or
  ///   version, a value that is neither a 32-bit integer nor a boolean): renamed aside, never deleted;
  /// - a dir that cannot be created: every later write fails and is logged.
  /// A leftover temporary file is removed (the store file is the truth), with one log line.
  explicit FileSaveStore(std::filesystem::path dir);

  /// The path of the store file.
  const std::filesystem::path& file_path() const { return file_; }

 protected:
  /// Writes the whole store as told above; on a failure logs one line, leaves the old file as it was,
  /// removes the temporary file and returns false.
  bool persist(const std::map<std::string, engine::SaveValue>& values) override;

 private:
  void load();
  void remove_leftover_temp();
  void set_aside(const std::string& fault);

  std::filesystem::path dir_;
  std::filesystem::path file_;
  std::filesystem::path temp_;
};

}  // namespace platform
