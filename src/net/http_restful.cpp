#include "src/net/http_restful.hpp"

#include <utility>

#include "engine/core/log.hpp"
#include "engine/runtime/engine.hpp"
#include "engine/scene/node.hpp"

/// One GET or POST: not started, then waiting (request sent), then finished (callback run). It owns the
/// client's request while one exists and releases it on every path: after the answer, when the callback
/// throws, and when it is given up while waiting (its destructor).
class HttpRestful::RequestTask {
 public:
  enum class Step { not_started, waiting, finished };

  RequestTask(engine::HttpRequest request, ResultCallback callback)
      : request_(std::move(request)), callback_(std::move(callback)) {}
  ~RequestTask() { release(); }
  RequestTask(const RequestTask&) = delete;
  RequestTask& operator=(const RequestTask&) = delete;

  void send(engine::Engine::HttpDone done) {
    handle_ = engine::Engine::current().start_http(std::move(request_), std::move(done));
    step_ = Step::waiting;
  }

  /// The client has delivered the answer, and with it let go of its request. The callback runs once,
  /// unless the task is being given up; what it throws ends the engine's completion handler, which logs it.
  void finish(const engine::HttpResult& result, bool run_callback) {
    step_ = Step::finished;
    if (callback_ && run_callback) {
      callback_(result.failed, result.text);
    }
  }

 private:
  void release() {
    if (step_ == Step::waiting && engine::Engine::exists()) {
      engine::Engine::current().cancel_http(handle_);
    }
    step_ = Step::finished;
  }

  engine::HttpRequest request_;
  ResultCallback callback_;
  engine::HttpClient::Id handle_ = 0;
  Step step_ = Step::not_started;
};

HttpRestful& HttpRestful::Instance() {
  engine::Engine& engine = engine::Engine::current();
  if (_instance != nullptr && !_instance->node().destroy_requested() && _instance->node().tree() == &engine.tree()) {
    return *_instance;
  }
  engine::Node& object = engine.tree().add_root("HttpRestful");
  _instance = &object.add_component<HttpRestful>();
  return *_instance;
}

HttpRestful::~HttpRestful() {
  give_up_all();
  if (_instance == this) {
    _instance = nullptr;
  }
}

void HttpRestful::on_destroy() {
  give_up_all();
  if (_instance == this) {
    _instance = nullptr;
  }
}

void HttpRestful::give_up_all() {
  auto tasks = std::move(tasks_);
  tasks_.clear();
}

void HttpRestful::Get(const std::string& url, ResultCallback actionResult) { _Get(url, std::move(actionResult)); }

void HttpRestful::Post(const std::string& url, std::optional<std::string> data, ResultCallback actionResult) {
  _Post(url, std::move(data), std::move(actionResult));
}

void HttpRestful::_Get(const std::string& url, ResultCallback action) {
  engine::HttpRequest request;
  request.method = engine::HttpRequest::Method::get;
  request.url = url;
  run(std::make_unique<RequestTask>(std::move(request), std::move(action)));
}

void HttpRestful::_Post(const std::string& url, std::optional<std::string> data, ResultCallback action) {
  engine::HttpRequest request;
  request.method = engine::HttpRequest::Method::post;
  request.url = url;
  if (!data || data->empty()) {
    engine::log_warning("HttpRestful: POST to " + url + " refused: the body is " + (data ? "empty" : "absent"));
    return;
  }
  request.body = std::move(*data);
  request.headers.emplace_back("content-type", "application/json;charset=utf-8");
  run(std::make_unique<RequestTask>(std::move(request), std::move(action)));
}

void HttpRestful::run(std::unique_ptr<RequestTask> task) {
  const std::uint64_t key = next_key_++;
  RequestTask& sent = *task;
  tasks_.emplace(key, std::move(task));
  try {
    // Cancelled with the task when this object goes, so `this` outlives every call of the completion.
    sent.send([this, key](const engine::HttpResult& result) { complete(key, result); });
  } catch (...) {
    tasks_.erase(key);
    throw;
  }
}

void HttpRestful::complete(std::uint64_t key, const engine::HttpResult& result) {
  const auto it = tasks_.find(key);
  if (it == tasks_.end()) {
    return;
  }
  // Out of the runner first: the callback may start further tasks, and a throwing one still releases.
  std::unique_ptr<RequestTask> task = std::move(it->second);
  tasks_.erase(it);
  // An object marked for destruction goes at the end of this frame: its tasks are given up.
  task->finish(result, !node().destroy_requested());
}
