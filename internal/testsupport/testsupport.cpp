/*
 * Runs child programs for tests and collects what they print. RunProgram sends both output streams
 * to files in a TempDir of its own, waits for the child, and reads the files back before that
 * folder is removed. Files rather than pipes mean a child with much output cannot block on a full
 * pipe.
 */
#include "testsupport/testsupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace polycart::testsupport {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "polycart-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so tmpl holds the real path only after
  // this call.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> WithEnv(const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; e++) {
    std::string v = *e;
    bool replaced = false;
    for (const auto& s : settings) {
      // The comparison includes the '=', so a setting for A does not replace AB. Each setting must
      // contain one.
      replaced = replaced || v.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
    }
    if (!replaced) env.push_back(v);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options) {
  TempDir capture;
  std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // These point into the strings of argv and env, which must stay unchanged until the spawn.
  std::vector<char*> av, ev;
  for (auto& a : argv) av.push_back(a.data());
  av.push_back(nullptr);
  std::vector<std::string> env = options.env.value_or(std::vector<std::string>{});
  for (auto& e : env) ev.push_back(e.data());
  ev.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Our own buffered output must not reach the child's files twice.
  std::fflush(nullptr);
  Outcome o;
  pid_t pid;
  // If the spawn fails, the outcome keeps its defaults: status -1 and signal 0.
  if (::posix_spawnp(&pid, av[0], &fa, nullptr, av.data(), options.env ? ev.data() : environ) ==
      0) {
    int st = 0;
    // A signal caught by this process can interrupt the wait, so it is retried.
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    o.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  }
  posix_spawn_file_actions_destroy(&fa);
  o.out = ReadText(outPath);
  o.err = ReadText(errPath);
  return o;
}

}  // namespace polycart::testsupport
