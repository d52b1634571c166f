// A worker thread that belongs to one object: stopping and joining it is
// part of that object's destruction, so the worker never outlives what it
// uses.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace platform {

class Thread {
 public:
  Thread() = default;
  // Requests stop and joins: the worker must watch its stop_token (or be
  // about to finish) or the destructor blocks. Must not run on the worker
  // itself.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `body` on a new thread named `name` (cut to the host's 15
  // characters; the name shows in debuggers and `top -H`). The body gets a
  // stop_token that RequestStop() and the destructor trigger. Returns false,
  // starting nothing, when `body` is empty, a thread was already started and
  // not yet joined, or the host cannot create one. Owner thread only.
  bool Start(std::string name, std::function<void(std::stop_token)> body);

  // Asks the worker to stop; does not wait. Harmless when none runs. Any
  // thread, while the object lives, but not concurrently with Start.
  void RequestStop();

  // Waits for the worker to finish. Harmless when none runs. Owner thread
  // only; never from the worker itself.
  void Join();

  // True from Start until Join (even when the body has already returned).
  bool joinable() const { return worker_.joinable(); }

 private:
  std::jthread worker_;
};

}  // namespace platform
