// File-system helpers shared by every package.
#ifndef POLYCART_RESULT_FILE_H_
#define POLYCART_RESULT_FILE_H_

#include <string>
#include <vector>

#include "result/result.h"

namespace polycart {

/// The whole file. Errors read "open PATH: REASON" or "read PATH: REASON",
/// with code() set to the errno.
Result<Bytes> ReadFile(const std::string& path);

/// True when the error (or the error it wraps, innermost) says that a file
/// does not exist.
bool IsNotExist(const Error& err);

/// Writes the file whole: the bytes go to a temporary file in the same
/// folder, which is then renamed over path, so a failure never leaves a
/// half-written file in place. Permission bits 0644.
Status WriteFileAtomic(const std::string& path, const Bytes& data);
Status WriteFileAtomic(const std::string& path, const std::string& text);

/// Creates the directory and its parents (0755); an existing one is fine.
Status MakeDirs(const std::string& path);

/// The names in a directory, sorted byte-wise ascending ("." and ".."
/// left out).
Result<std::vector<std::string>> ListDir(const std::string& dir);

/// True when something (file or directory) exists at path.
bool PathExists(const std::string& path);

/// dir and name joined with the platform's separator ("" + name = name).
std::string JoinPath(const std::string& dir, const std::string& name);

/// The absolute form of path (not resolving links).
std::string AbsPath(const std::string& path);

/// The directory part of path ("." for a bare name).
std::string DirName(const std::string& path);

}  // namespace polycart

#endif  // POLYCART_RESULT_FILE_H_
