/*
 * Searches for the game's install folder in three nested steps: Steam roots, the libraries of each
 * root, and the content of each library. FindSteamGame drives the search, taking roots from the
 * registry or the home folder, widening each through its libraryfolders.vdf, and trusting a
 * manifest before it compares folder names. Environment variables and commands are reached through
 * SteamEnv, while files are read directly. A missing or unreadable place yields an empty result,
 * and the search moves on.
 */
#include "fetch/steam.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "fetch/names.h"
#include "result/file.h"

namespace polycart::fetch {

namespace {

namespace fs = std::filesystem;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\n\v\f\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\n\v\f\r");
  return s.substr(b, e - b + 1);
}

// Works in one pass from left to right and does not rescan what it inserted, so four backslashes
// halved by this call become two, not one. from must not be empty, or the position would never
// advance.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  std::string out;
  for (size_t i = 0;;) {
    size_t j = s.find(from, i);
    if (j == std::string::npos) return out + s.substr(i);
    out += s.substr(i, j - i) + to;
    i = j + from.size();
  }
}

// Matches a quoted key accepted by keyOK, white space, and a quoted value
// (a backslash keeps the character after it, a line feed excepted) at text
// position p. On success sets *value and *end (just past the value).
template <typename KeyOK>
bool quotedPair(const std::string& text, size_t p, KeyOK keyOK, std::string* value, size_t* end) {
  if (text[p] != '"') return false;
  // The key ends at the very next quote; unlike the value, it has no escapes.
  size_t k = text.find('"', p + 1);
  if (k == std::string::npos || !keyOK(std::string_view(text).substr(p + 1, k - p - 1))) {
    return false;
  }
  size_t v = k + 1;
  while (v < text.size() && isSpace(text[v])) v++;
  // At least one white space character must separate the strings, so "path""/x" is no pair.
  if (v == k + 1 || v >= text.size() || text[v] != '"') return false;
  for (size_t i = v + 1; i < text.size(); i++) {
    if (text[i] == '"') {
      *value = text.substr(v + 1, i - v - 1);
      *end = i + 1;
      return true;
    }
    // Stepping over the escaped character keeps \" from ending the value. The backslash itself
    // stays in *value, and callers undo the escapes they care about.
    if (text[i] == '\\') {
      if (i + 1 >= text.size() || text[i + 1] == '\n') return false;
      i++;
    }
  }
  return false;
}

// Besides "path", all-digit keys are accepted, because a library can also be listed as "2"
// "/old/format/library".
bool isPathKey(std::string_view key) {
  if (key == "path") return true;
  return !key.empty() &&
         std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> homeRoots(const SteamEnv& env) {
  std::vector<std::string> roots;
  std::string xdg = env.Getenv("XDG_DATA_HOME");
  if (!xdg.empty()) roots.push_back(JoinPath(xdg, "Steam"));
  std::string home = env.Getenv("HOME");
  if (home.empty()) return roots;
  for (const char* sub :
       {".steam/steam", ".steam/root", ".local/share/Steam",
        ".var/app/com.valvesoftware.Steam/.local/share/Steam",
        "snap/steam/common/.local/share/Steam", "Library/Application Support/Steam"}) {
    roots.push_back(JoinPath(home, sub));
  }
  return roots;
}

}  // namespace

SteamEnv SystemSteamEnv() {
  SteamEnv env;
  env.Getenv = [](const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return std::string(v ? v : "");
  };
#ifdef _WIN32
  env.Windows = true;
  env.Run = [](const std::vector<std::string>& argv) -> std::optional<std::string> {
    // The arguments are the fixed registry keys and value names of this
    // file, never outside input; each is quoted for the command processor.
    std::string cmd;
    for (const auto& a : argv) cmd += (cmd.empty() ? "\"" : " \"") + a + "\"";
    FILE* p = _popen(cmd.c_str(), "rb");
    if (!p) return std::nullopt;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // reg exits with a non-zero status when the key or value does not exist, which makes the whole
    // result "nothing".
    if (_pclose(p) != 0) return std::nullopt;
    return out;
  };
#else
  env.Run = [](const std::vector<std::string>&) -> std::optional<std::string> {
    return std::nullopt;
  };
#endif
  return env;
}

std::string parseRegOutput(const std::string& output, const std::string& value) {
  std::string want = LowerName(value);
  size_t start = 0;
  while (start <= output.size()) {
    size_t nl = output.find('\n', start);
    std::string line = trim(output.substr(start, nl == std::string::npos ? nl : nl - start));
    // Moving past the end after a last line without a line feed is what stops the loop.
    start = nl == std::string::npos ? output.size() + 1 : nl + 1;
    // The name may stand anywhere in the line, in any case. A line that contains it but no string
    // type, such as a key heading, is passed over by the loop below.
    if (LowerName(line).find(want) == std::string::npos) continue;
    for (const char* type : {"REG_SZ", "REG_EXPAND_SZ"}) {
      size_t at = line.find(type);
      if (at == std::string::npos) continue;
      std::string data = trim(line.substr(at + std::string(type).size()));
      // Registry data may use forward slashes: "SteamPath REG_SZ c:/steam" gives c:\steam.
      std::replace(data.begin(), data.end(), '/', '\\');
      return data;
    }
  }
  return "";
}

std::string queryWindowsReg(const SteamEnv& env, const std::string& key, const std::string& value) {
  // An empty Run is allowed and means that no registry can be asked.
  if (!env.Run) return "";
  auto out = env.Run({"reg", "query", key, "/v", value});
  if (!out) return "";
  return parseRegOutput(*out, value);
}

// On Windows the registry answers come first, then the program folders, then a fixed default path.
// Repeats are harmless because FindSteamGame skips libraries it has already visited.
std::vector<std::string> steamRoots(const SteamEnv& env) {
  if (!env.Windows) return homeRoots(env);
  std::vector<std::string> roots;
  for (const char* key :
       {"HKCU\\Software\\Valve\\Steam", "HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam",
        "HKLM\\SOFTWARE\\Valve\\Steam"}) {
    for (const char* value : {"SteamPath", "InstallPath"}) {
      std::string data = queryWindowsReg(env, key, value);
      if (!data.empty()) roots.push_back(data);
    }
  }
  for (const char* var : {"ProgramFiles(x86)", "ProgramFiles"}) {
    std::string dir = env.Getenv(var);
    if (!dir.empty()) roots.push_back(dir + "\\Steam");
  }
  roots.push_back("C:\\Program Files (x86)\\Steam");
  return roots;
}

std::vector<std::string> parseLibraryVDF(const std::string& text) {
  std::vector<std::string> dirs;
  for (size_t p = 0; p < text.size();) {
    std::string value;
    size_t end = 0;
    if (!quotedPair(text, p, isPathKey, &value, &end)) {
      p++;
      continue;
    }
    // Continuing after the value keeps its text from being taken for a key.
    p = end;
    value = replaceAll(replaceAll(value, "\\\\", "\\"), "\\/", "/");
    // This also discards the numbers stored under digit keys, such as "233550" "1234567" in an
    // "apps" block.
    if (!fs::path(value).is_absolute()) continue;
    // A value that already names a steamapps folder is not a library root, and appending another
    // "steamapps" would point nowhere useful.
    if (LowerName(value).find("steamapps") != std::string::npos) continue;
    dirs.push_back(JoinPath(value, "steamapps"));
  }
  return dirs;
}

std::string parseManifestInstallDir(const std::string& text) {
  auto isInstallDir = [](std::string_view key) { return key == "installdir"; };
  // Each position is tried, closing quotes included. That does no harm, since the text between
  // such a quote and the next one is white space and not the wanted key.
  for (size_t p = 0; p < text.size(); p++) {
    std::string value;
    size_t end = 0;
    if (quotedPair(text, p, isInstallDir, &value, &end)) return replaceAll(value, "\\\\", "\\");
  }
  return "";
}

bool isDir(const std::string& path) {
  // With an error code, a missing or unreadable path gives false instead of an exception.
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::string canonicalDir(const std::string& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  if (ec) return fs::path(path).lexically_normal().string();
  return c.string();
}

std::vector<std::string> libraryDirs(const std::string& root) {
  std::string own = JoinPath(root, "steamapps");
  // The root's own library comes first and is a candidate even when the VDF file cannot be read.
  std::vector<std::string> candidates{own};
  auto vdf = ReadFile(JoinPath(own, "libraryfolders.vdf"));
  if (vdf.ok()) {
    auto more = parseLibraryVDF(std::string(vdf->begin(), vdf->end()));
    candidates.insert(candidates.end(), more.begin(), more.end());
  }
  std::vector<std::string> dirs;
  std::set<std::string> seen;
  for (const auto& c : candidates) {
    // Folders are compared by resolved path but returned as first spelled, so a link to a library
    // already listed is dropped. isDir goes first so that missing folders never enter seen.
    if (!isDir(c) || !seen.insert(canonicalDir(c)).second) continue;
    dirs.push_back(c);
  }
  return dirs;
}

std::string manifestDir(const std::string& library) {
  auto text = ReadFile(JoinPath(library, std::string("appmanifest_") + kSteamAppID + ".acf"));
  if (!text.ok()) return "";
  std::string dir = parseManifestInstallDir(std::string(text->begin(), text->end()));
  if (dir.empty()) return "";
  std::string full = JoinPath(JoinPath(library, "common"), dir);
  // A manifest can name a folder that is gone; the empty result then lets FindSteamGame fall back
  // to folder names.
  return isDir(full) ? full : "";
}

std::string FindSteamGame(const Logf& log, const SteamEnv& env) {
  // Spans all roots, whereas libraryDirs removes repeats within one root only. Roots such as
  // .steam/steam and .steam/root can lead to the same library.
  std::set<std::string> visited;
  for (const auto& root : steamRoots(env)) {
    if (!isDir(root)) continue;
    for (const auto& lib : libraryDirs(root)) {
      if (!visited.insert(canonicalDir(lib)).second) continue;
      std::string dir = manifestDir(lib);
      if (!dir.empty()) {
        log("found via app manifest: " + dir);
        return dir;
      }
      std::string common = JoinPath(lib, "common");
      auto names = ListDir(common);
      if (!names.ok()) continue;
      for (const auto& name : *names) {  // ListDir sorts byte-wise
        std::string full = JoinPath(common, name);
        // A plain file whose name happens to match is not an install folder.
        if (!isDir(full)) continue;
        std::string lower = LowerName(name);
        if (lower.find("another world") != std::string::npos ||
            lower.find("out of this world") != std::string::npos) {
          log("found by folder name: " + full);
          return full;
        }
      }
    }
  }
  return "";
}

std::string FindSteamGame(const Logf& log) { return FindSteamGame(log, SystemSteamEnv()); }

}  // namespace polycart::fetch
