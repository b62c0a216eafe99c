// Finding the Steam edition of the game (application 233550) in the Steam
// libraries of this machine.
#ifndef POLYCART_FETCH_STEAM_H_
#define POLYCART_FETCH_STEAM_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "result/text.h"

namespace polycart::fetch {

/// Steam's application number of Another World: 20th Anniversary Edition.
inline constexpr const char* kSteamAppID = "233550";

/// What the lookup reads of its surroundings; tests pass their own.
struct SteamEnv {
  /// The value of an environment variable, "" when unset.
  std::function<std::string(const std::string& name)> Getenv;
  /// Runs a command (found on the search path) and returns its standard
  /// output, or nothing when it cannot run or fails.
  std::function<std::optional<std::string>(const std::vector<std::string>& argv)> Run;
  /// Look where Steam installs on Windows (registry, program folders)
  /// rather than in the home folder.
  bool Windows = false;
};

/// The surroundings of this process.
SteamEnv SystemSteamEnv();

/// The game's install folder, or "" when no Steam library holds it. Never
/// fails: unreadable places are skipped. Logs one line when found.
std::string FindSteamGame(const Logf& log, const SteamEnv& env);
std::string FindSteamGame(const Logf& log);

/// Candidate Steam folders in search order; may repeat or not exist.
std::vector<std::string> steamRoots(const SteamEnv& env);

/// The data of a string registry value through the `reg` command, or "".
std::string queryWindowsReg(const SteamEnv& env, const std::string& key, const std::string& value);

/// The data of value in the output of `reg query`, or "".
std::string parseRegOutput(const std::string& output, const std::string& value);

/// The existing library folders ("steamapps") of a Steam folder, each
/// folder once.
std::vector<std::string> libraryDirs(const std::string& root);

/// The library folders that a libraryfolders.vdf text names.
std::vector<std::string> parseLibraryVDF(const std::string& text);

/// The game's folder as its manifest in library names it, or "".
std::string manifestDir(const std::string& library);

/// The "installdir" value of a manifest text, or "".
std::string parseManifestInstallDir(const std::string& text);

/// True when path exists and is a directory.
bool isDir(const std::string& path);

/// The path with symbolic links resolved, or cleaned lexically when that
/// fails.
std::string canonicalDir(const std::string& path);

}  // namespace polycart::fetch

#endif  // POLYCART_FETCH_STEAM_H_
