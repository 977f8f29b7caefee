// libFuzzer target for the save store's reader: the input is the store file found at opening. Either the
// store takes it, and then writes it and reads it back with the same values, or it sets the file aside
// byte for byte and starts empty; never a crash, never a lost file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/log.hpp"
#include "platform/store/file_save_store.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = fs::temp_directory_path() / ("vpnui-store-fuzz-" + std::to_string(::getpid()));
  engine::Log::instance().set_echo(false);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fs::path file = dir / platform::FileSaveStore::kFileName;
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  {
    platform::FileSaveStore store(dir);
    if (!fs::exists(file)) {
      const fs::path aside = dir / (std::string(platform::FileSaveStore::kSetAsidePrefix) + "1");
      if (!store.values().empty() || read_file(aside) != bytes) {
        __builtin_trap();
      }
    } else {
      const auto values = store.values();
      store.set_bool("FuzzWrite", true);
      platform::FileSaveStore reopened(dir);
      auto expected = values;
      expected["FuzzWrite"] = true;
      if (reopened.values() != expected) {
        __builtin_trap();
      }
    }
  }
  engine::Log::instance().take();
  return 0;
}
