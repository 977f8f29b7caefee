// The one component through which the app makes web requests: a GET whose answer body comes back as text
// and a POST of a JSON text. Each call runs as a request task on the "HttpRestful" scene object and is
// answered once, in a later frame on the main thread, through the caller's result callback. It knows
// nothing of URLs, bodies or answers: those belong to the callers.
//
// Limits (connect time-out, stalled-transfer abort, answer size cap) and TLS verification are the HTTP
// client's (platform::CurlHttpSettings); this component adds none of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/http/http_client.hpp"
#include "engine/scene/component.hpp"

class HttpRestful final : public engine::Component {
 public:
  /// Result callback: `bl` is true when the request failed (transport failure or HTTP status 400 or above),
  /// `str` is then the HTTP client's error description, otherwise the answer body.
  using ResultCallback = std::function<void(bool bl, const std::string& str)>;

  /// The single instance. When there is none, or its object has been destroyed (or marked for destruction),
  /// creates a new root object "HttpRestful" in the current scene (not kept across scene changes) with a new
  /// component. Throws std::logic_error when no engine is running.
  static HttpRestful& Instance();

  /// Starts a GET task and returns at once; `actionResult` (may be empty) runs once with the outcome.
  /// Throws std::logic_error when the engine has no HTTP client.
  void Get(const std::string& url, ResultCallback actionResult);
  /// Starts a POST task sending `data` byte for byte (UTF-8, no byte-order mark added) with the header
  /// "content-type: application/json;charset=utf-8" and returns at once. An empty or absent `data` is
  /// refused: nothing is sent, one log line, and `actionResult` never runs.
  /// Throws std::logic_error when the engine has no HTTP client.
  void Post(const std::string& url, std::optional<std::string> data, ResultCallback actionResult);

  /// Tasks still waiting for their answer.
  std::size_t waiting_tasks() const { return tasks_.size(); }

  HttpRestful() = default;
  ~HttpRestful() override;
  /// Gives up every waiting task: each request is released and its callback never runs.
  void on_destroy() override;

 private:
  class RequestTask;

  void _Get(const std::string& url, ResultCallback action);
  void _Post(const std::string& url, std::optional<std::string> data, ResultCallback action);
  /// Sends the task and keeps it until its answer arrives or it is given up.
  void run(std::unique_ptr<RequestTask> task);
  void complete(std::uint64_t key, const engine::HttpResult& result);
  void give_up_all();

  static inline HttpRestful* _instance = nullptr;

  std::map<std::uint64_t, std::unique_ptr<RequestTask>> tasks_;
  std::uint64_t next_key_ = 1;
};
