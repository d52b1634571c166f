// A child process that a registry test drives step by step, so that its
// commits, or its reads of the parent's, are another process's.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace rlx_test {

// For a child's checks: says on stderr why the child fails, and answers
// false, which the child's body returns.
inline bool Complain(const std::string& why) {
  std::fprintf(stderr, "reader: %s\n", why.c_str());
  return false;
}

// A child process driven step by step over two pipes. The child opens the
// hives itself after the fork, as a separate program would.
class Child {
 public:
  template <class Body>
  explicit Child(Body body) {
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(to_parent[0]);
      in_ = to_child[0];
      out_ = to_parent[1];
      _exit(body(*this) ? 0 : 1);
    }
    close(to_child[0]);
    close(to_parent[1]);
    out_ = to_child[1];
    in_ = to_parent[0];
  }
  ~Child() {
    if (pid_ > 0) Kill();
    close(in_);
    close(out_);
  }

  // Both sides: hand over a step / wait for the other side's step. False
  // when the other side is gone.
  bool Signal() { return write(out_, "x", 1) == 1; }
  bool Wait() {
    char c;
    return read(in_, &c, 1) == 1;
  }

  // Parent side.
  int Join() {
    int status = -1;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Join();
  }
  bool started() const { return pid_ > 0; }
  // Whether the child has ended, without waiting; its exit code is then
  // added to *codes.
  bool Exited(std::vector<int>* codes) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    codes->push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return true;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace rlx_test
