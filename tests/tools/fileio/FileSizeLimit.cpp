/*
 * Forks a child that sets RLIMIT_FSIZE, runs Body, sends Body's message back through a pipe and
 * exits with Body's status. The parent reads the pipe to its end, then waits for the child and
 * collects its status.
 */
#include "FileSizeLimit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace fileio_test {

LimitedRun RunWithFileSizeLimit(size_t Limit, const std::function<int(std::string* Message)>& Body) {
  int Pipe[2];
  if (pipe(Pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t Child = fork();
  if (Child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (Child == 0) {
    close(Pipe[0]);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit Cap = {Limit, Limit};
    // Status 99, with this message, is what the parent gets when setrlimit fails.
    int Status = 99;
    std::string Message = "the file size limit could not be set";
    if (setrlimit(RLIMIT_FSIZE, &Cap) == 0) {
      Message.clear();
      Status = Body(&Message);
    }
    const ssize_t Ignored = write(Pipe[1], Message.data(), Message.size());
    (void)Ignored;
    // _exit ends the forked copy at once, running none of the parent's atexit handlers or test
    // teardown.
    _exit(Status);
  }
  close(Pipe[1]);
  LimitedRun Run;
  char Buffer[512];
  ssize_t Got;
  // End of file arrives only once every write end is closed. The parent closed its own write end
  // first, so the loop ends when the child exits.
  while ((Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0) {
    Run.Message.append(Buffer, size_t(Got));
  }
  close(Pipe[0]);
  int Raw = 0;
  waitpid(Child, &Raw, 0);
  Run.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  return Run;
}

}  // namespace fileio_test
