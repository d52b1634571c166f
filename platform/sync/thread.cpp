#include "platform/sync/thread.h"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace platform {
namespace {

// pthread_setname_np refuses names longer than 15 bytes outright, which
// would leave the thread unnamed.
constexpr std::size_t kMaxNameLength = 15;

}  // namespace

Thread::~Thread() {
  RequestStop();
  Join();
}

bool Thread::Start(std::string name, std::function<void(std::stop_token)> body) {
  if (worker_.joinable() || !body) return false;
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  try {
    // The worker names itself before running the body, so the body already
    // runs under its name.
    worker_ = std::jthread([name = std::move(name), body = std::move(body)](std::stop_token stop) {
      pthread_setname_np(pthread_self(), name.c_str());
      body(std::move(stop));
    });
  } catch (const std::system_error&) {
    // The host is out of threads: an expected failure, reported as a value.
    return false;
  }
  return true;
}

void Thread::RequestStop() { worker_.request_stop(); }

void Thread::Join() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace platform
