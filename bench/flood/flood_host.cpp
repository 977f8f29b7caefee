// A host for the flood benchmark (bench/flood/flood_harness.sh): once the splash has handed over to the home
// page (6 s after its start, in real time), reports CONNECTED, then writes traffic reports at a steady RATE a
// second (100000 unless given) for as long as the front end reads them, paced in 1 ms slices. Host calls on its stdin are read and ignored, so the front end's calls never stall.
//   vpnui_flood_host [RATE]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const long rate = argc > 1 ? std::atol(argv[1]) : 100'000;
  if (rate < 1000) {
    std::fprintf(stderr, "vpnui_flood_host: RATE must be at least 1000\n");
    return 2;
  }
  std::thread([] {
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
  }).detach();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const std::string connected = R"({"object":"AndroidHelper","message":"ConnectCallback","payload":"{\"tp\":2}"})" "\n";
  if (::write(STDOUT_FILENO, connected.data(), connected.size()) < 0) {
    return 0;
  }
  const long per_slice = rate / 1000;
  auto next = std::chrono::steady_clock::now();
  std::string slice;
  for (long n = 0;; ++n) {
    slice.clear();
    for (long i = 0; i < per_slice; ++i) {
      const long down = 100'000 + (n * per_slice + i) % 900'000;
      slice += R"({"object":"AndroidHelper","message":"SpeedCallback","payload":"{\"In\":1,\"Out\":1,\"diffIn\":)" +
               std::to_string(down) + R"(,\"diffOut\":)" + std::to_string(down / 4) + "}\"}\n";
    }
    for (std::size_t done = 0; done < slice.size();) {
      const ssize_t written = ::write(STDOUT_FILENO, slice.data() + done, slice.size() - done);
      if (written <= 0) {
        return 0;  // the front end went away
      }
      done += static_cast<std::size_t>(written);
    }
    next += std::chrono::milliseconds(1);
    std::this_thread::sleep_until(next);
  }
}
