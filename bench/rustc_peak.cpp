// RUSTC_WORKSPACE_WRAPPER of the benchmark suite: runs the compiler and, for each compile
// (not cargo's probes of the compiler), appends a line `SECONDS PEAK_KIB` to the file that
// BENCH_RUSTC_LOG names: the compiler's own wall time and peak resident memory. Native, so
// that it adds next to nothing to the cargo figures it sits in.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool compiles(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--crate-name") == 0) return true;
  }
  return false;
}

int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rustc_peak RUSTC ARGS...\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 127;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  const char* log_path = std::getenv("BENCH_RUSTC_LOG");
  if (compiles(argc, argv) && log_path != nullptr) {
    if (std::FILE* log = std::fopen(log_path, "a")) {
      std::fprintf(log, "%.6f %ld\n", seconds.count(), usage.ru_maxrss);
      std::fclose(log);
    }
  }
  return exit_code(status);
}
