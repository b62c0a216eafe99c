// File-system helpers shared by every package.
#ifndef POLYCART_RESULT_FILE_H_
#define POLYCART_RESULT_FILE_H_

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "result/result.h"

namespace polycart {

/// What ReadFile takes when no other limit is given: far beyond any file
/// the tool reads (configurations, strings, runtime banks, the demo input).
inline constexpr size_t kMaxReadBytes = 64 << 20;

/// The whole file, which must be a regular file (after following links) of
/// at most maxBytes bytes; both are checked before anything is read, so a
/// FIFO, a device or a huge sparse file is refused at once. Errors read
/// "open PATH: REASON" or "read PATH: REASON", with code() set to the errno
/// of a failed system call.
Result<Bytes> ReadFile(const std::string& path, size_t maxBytes = kMaxReadBytes);

/// True when the error (or the error it wraps, innermost) says that a file
/// does not exist.
bool IsNotExist(const Error& err);

/// Writes the file whole: the bytes go to a temporary file in the same
/// folder, which is then renamed over path, so a failure never leaves a
/// half-written file in place. Permission bits 0644. An existing path that
/// is not a regular file (a device, a FIFO, a directory) is refused and left
/// as it is.
Status WriteFileAtomic(const std::string& path, std::span<const uint8_t> data);
Status WriteFileAtomic(const std::string& path, const std::string& text);

/// A whole-file write in progress: a temporary file beside the target,
/// named ".NAME.tmp-PID-XXXXXX" after the target and the writing process.
/// Commit renames it over the target; dropping it uncommitted removes it.
/// Creating one first removes the temporaries of the same target left by
/// processes that no longer run (killed mid-write).
class PendingFile {
 public:
  /// Refuses a target that exists and is not a regular file.
  static Result<PendingFile> Create(const std::string& path);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  ~PendingFile();

  Status Write(std::span<const uint8_t> data);
  /// Sets the permission bits 0644 and renames the temporary over the target.
  Status Commit();

  const std::string& TempPath() const { return tmp_; }

 private:
  PendingFile(std::string path, std::string tmp, int fd)
      : path_(std::move(path)), tmp_(std::move(tmp)), fd_(fd) {}
  Status fail(const char* op, int err);

  std::string path_, tmp_;
  int fd_ = -1;
};

/// Makes SIGINT and SIGTERM remove the temporary file of the write in
/// progress, if any, before the signal ends the process as it would have.
/// A signal that is ignored stays ignored. For programs, once at start.
void RemoveTemporariesOnSignal();

/// True when a and b name the same file: the same device and inode when
/// both exist, else the same path once made absolute with links resolved.
bool SameFile(const std::string& a, const std::string& b);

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
