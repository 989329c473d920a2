// Running a helper program from a test: no shell, extra environment
// variables, its standard output captured.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace testkit {

// Runs a program (no shell) with extra environment variables; returns its
// standard output and stores its exit status (-1 when it did not exit).
inline std::string RunProgram(const std::vector<std::string>& argv,
                              const std::vector<std::pair<std::string, std::string>>& environment, int* status) {
  int fds[2];
  *status = -1;
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string output;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, std::size_t(n));
  close(fds[0]);
  int rc = 0;
  if (pid > 0 && waitpid(pid, &rc, 0) == pid && WIFEXITED(rc)) *status = WEXITSTATUS(rc);
  return output;
}

}  // namespace testkit
