// Starting a child process for a test and reaping it: fork, exec and the
// pipes to the child, and a bounded wait for its end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zvtest {

// What the child reads on its standard input.
enum class ChildInput {
  Inherited,  // the test's own
  Empty,      // /dev/null
  Pipe,       // a pipe the test writes (Spawned::in)
};

// The test's ends of a started child's pipes; -1 where there is none.
struct Spawned {
  pid_t pid = -1;
  int in = -1;   // its standard input, with ChildInput::Pipe
  int out = -1;  // its standard output: always a pipe
  int err = -1;  // its standard error, when asked for; else it shares the test's
};

// Runs args[0] with `args`, `env` added to its environment.
inline Spawned Spawn(std::vector<std::string> args, ChildInput input = ChildInput::Inherited, bool pipeErr = false,
                     const std::map<std::string, std::string>& env = {}) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if ((input == ChildInput::Pipe && pipe2(in, O_CLOEXEC)) || pipe2(out, O_CLOEXEC) ||
      (pipeErr && pipe2(err, O_CLOEXEC)))
    throw std::runtime_error("pipe");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Spawned s;
  s.pid = fork();
  if (s.pid < 0) throw std::runtime_error("fork");
  if (s.pid == 0) {
    if (input == ChildInput::Pipe) dup2(in[0], 0);
    if (input == ChildInput::Empty) dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
    dup2(out[1], 1);
    if (pipeErr) dup2(err[1], 2);
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (input == ChildInput::Pipe) {
    close(in[0]);
    s.in = in[1];
  }
  close(out[1]);
  s.out = out[0];
  if (pipeErr) {
    close(err[1]);
    s.err = err[0];
  }
  return s;
}

// The exit code of a wait status; 128 + the signal when a signal ended it.
inline int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Waits for `pid` to end until `deadline`: its wait status, or nothing while
// it still runs. `pid` becomes -1 once it is reaped.
inline std::optional<int> Reap(pid_t& pid, std::chrono::steady_clock::time_point deadline, rusage* usage = nullptr) {
  for (;;) {
    int st = 0;
    if (wait4(pid, &st, WNOHANG, usage) == pid) {
      pid = -1;
      return st;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    usleep(5000);
  }
}

// Kills a child that still runs and reaps it, for a destructor.
inline void KillAndReap(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace zvtest
