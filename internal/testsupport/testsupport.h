// What the tests of every package share: temporary folders and running a
// program with its output captured. Only tests link this library.
#ifndef POLYCART_TESTSUPPORT_TESTSUPPORT_H_
#define POLYCART_TESTSUPPORT_TESTSUPPORT_H_

#include <optional>
#include <string>
#include <vector>

namespace polycart::testsupport {

/// A fresh folder under the system's temporary folder, removed with all it
/// holds when the object goes away. The process aborts when none can be
/// made: no test can go on without it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// The path of name inside the folder.
  std::string file(const std::string& name) const;
  std::string operator/(const std::string& name) const { return file(name); }

 private:
  std::string path_;
};

/// How a program run ended and what it printed.
struct Outcome {
  int status = -1;  ///< exit status; -1 when it did not exit normally
  int signal = 0;   ///< the signal that ended it, else 0
  std::string out, err;
};

struct RunOptions {
  std::string cwd;  ///< working folder; "" keeps ours
  /// The whole environment ("NAME=value" each); none keeps ours.
  std::optional<std::vector<std::string>> env;
};

/// Our own environment with the given "NAME=value" settings added (or
/// replacing ours of the same name).
std::vector<std::string> WithEnv(const std::vector<std::string>& settings);

/// Runs program (a path, or a name looked up on PATH) with args, standard
/// input empty, and waits for it; standard output and error are captured
/// whole.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options = {});

/// The whole file as text; "" when it cannot be read.
std::string ReadText(const std::string& path);

}  // namespace polycart::testsupport

#endif  // POLYCART_TESTSUPPORT_TESTSUPPORT_H_
