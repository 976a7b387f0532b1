#include "tools/updsim/Supervise.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace updsim {

namespace {
// How the host environment says that the code waits for a key no one will
// give: endless polling, or a wait on the key event alone.
bool IsKeyWait(const std::string& Line) {
  return Line.rfind("hostenv: ConIn:", 0) == 0 || Line.rfind("hostenv: WaitForEvent: none of the", 0) == 0;
}

void PassOn(const std::string& Line, bool* Explained) {
  if (IsKeyWait(Line)) {
    std::cerr << "updsim: the package waits for a key and --keys has none left; the run stopped\n";
    *Explained = true;
  } else {
    std::cerr << Line << "\n";
    *Explained = *Explained || Line.rfind("hostenv: ", 0) == 0;
  }
}
}  // namespace

int RunSupervised(const std::function<int()>& Child) {
  std::cout.flush();
  std::cerr.flush();
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    std::cerr << "updsim: cannot create a pipe\n";
    return 1;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::cerr << "updsim: cannot start the run\n";
    return 1;
  }
  if (pid == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[1]);
    const int status = Child();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // Skips the exit-time work of the parent's copy of the process.
    _exit(status);
  }
  close(pipeEnds[1]);
  FILE* errors = fdopen(pipeEnds[0], "r");
  std::string line;
  bool explained = false;
  for (int c; (c = std::fgetc(errors)) != EOF;) {
    if (c == '\n') {
      PassOn(line, &explained);
      line.clear();
    } else {
      line.push_back(char(c));
    }
  }
  if (!line.empty()) {
    PassOn(line, &explained);
  }
  std::fclose(errors);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  if (!explained) {
    std::cerr << "updsim: the run stopped before the package returned (signal " << WTERMSIG(status) << ")\n";
  }
  return 1;
}

}  // namespace updsim
