/*
 * Reads files under a size limit and replaces files by rename, reporting failures as Error values
 * that carry the system's error number. A write runs Create, then Write as often as needed, then
 * Commit; a failure in Write or Commit removes the temporary and leaves the object inert. The
 * temporary's path is also kept in two globals that a signal handler reads, so they are changed
 * with SIGINT and SIGTERM blocked.
 */
#include "result/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "result/text.h"

namespace polycart {

namespace {

Error sysError(const char* op, const std::string& path, int err) {
  return Error(Sprintf("%s %s: %s", op, path.c_str(), std::strerror(err)), err);
}

}  // namespace

Result<Bytes> ReadFile(const std::string& path, size_t maxBytes) {
  // Not blocking: opening a FIFO would otherwise wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return sysError("open", path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno; the read loop below does the same.
    int err = errno;
    ::close(fd);
    return sysError("read", path, err);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return sysError("read", path, EISDIR);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error(Sprintf("read %s: not a regular file", path.c_str()), EINVAL);
  }
  // Closes the descriptor as well, so each use must return at once.
  auto tooLarge = [&] {
    ::close(fd);
    return Error(Sprintf("read %s: larger than %zu bytes", path.c_str(), maxBytes), EFBIG);
  };
  // The limit is inclusive: 8 bytes pass with maxBytes 8 and fail with 7.
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge();
  Bytes data;
  data.reserve(static_cast<size_t>(st.st_size));
  unsigned char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the call before it read anything, so the read is simply repeated.
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return sysError("read", path, err);
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (data.size() + static_cast<size_t>(n) > maxBytes) return tooLarge();
    data.insert(data.end(), buf, buf + n);
  }
  ::close(fd);
  return data;
}

// Looks at the innermost error, where the failed system call left its errno.
bool IsNotExist(const Error& err) { return err.root().code() == ENOENT; }

namespace {

// The temporary file of the write in progress, for the signal handler. One
// write at a time is registered (the tool writes its files one by one); a
// temporary that is not registered is still removed by the next write of
// the same target.
char gTempPath[4096];
// The handler trusts gTempPath only while this is nonzero. The type is one that a signal handler
// may access.
volatile sig_atomic_t gTempSet = 0;

// Runs with SIGINT and SIGTERM blocked, so that the handler never sees a
// half-changed registration.
template <typename F>
void withSignalsBlocked(F f) {
  // Calls may nest, as when Commit unregisters inside its own block: the inner call restores the
  // mask it found, which still blocks both signals.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  f();
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void registerTemp(const std::string& tmp) {
  withSignalsBlocked([&] {
    // A path of 4096 bytes or more does not fit with its terminator and stays unregistered.
    if (tmp.size() >= sizeof gTempPath) return;
    std::memcpy(gTempPath, tmp.c_str(), tmp.size() + 1);
    gTempSet = 1;
  });
}

void unregisterTemp(const std::string& tmp) {
  withSignalsBlocked([&] {
    // The comparison keeps a write that was never registered from clearing the registration of
    // another.
    if (gTempSet && tmp == gTempPath) gTempSet = 0;
  });
}

// Calls only functions that POSIX allows in a signal handler. The signal is blocked while its
// handler runs, so the raised one is delivered, with the default action, when this function
// returns.
extern "C" void removeTempAndDie(int sig) {
  if (gTempSet) ::unlink(gTempPath);
  // Die of the same signal, as without the handler.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

std::string tempPrefix(const std::string& base) { return "." + base + ".tmp-"; }

// Removes the temporaries of target base in dir left behind by processes
// that have ended: names ".BASE.tmp-PID-XXXXXX" (six letters or digits, as
// mkstemp makes them) whose PID runs no process, and that are regular files.
// A temporary of a running process, ours included, is never touched.
void removeStaleTemps(const std::string& dir, const std::string& base) {
  auto names = ListDir(dir);
  // Cleaning up is best effort: if the directory cannot be listed, the mkstemp in Create reports
  // the trouble.
  if (!names.ok()) return;
  std::string prefix = tempPrefix(base);
  for (const std::string& name : *names) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = name.substr(prefix.size());
    size_t dash = rest.find('-');
    // The rest must be PID, dash and six characters: "4321-a1B2c3" has its dash at 4 and a length
    // of 11. At most nine digits are taken, so the number fits a 32-bit pid_t.
    if (dash == 0 || dash == std::string::npos || dash > 9 || rest.size() != dash + 7) continue;
    if (!std::all_of(rest.begin(), rest.begin() + dash,
                     [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (!std::all_of(rest.begin() + dash + 1, rest.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; }))
      continue;
    pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 only asks whether the process exists. EPERM means that it does but belongs to
    // someone else, so ESRCH alone counts as ended.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still running (or not ours to ask)
    std::string full = JoinPath(dir, name);
    struct stat st;
    // lstat does not follow links, so a symbolic link with a matching name is left alone.
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlink(full.c_str());
  }
}

}  // namespace

Result<PendingFile> PendingFile::Create(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a device is refused while a link to a regular file passes;
  // Commit then replaces the link itself, not the file it points to. A missing target passes too.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return Error(Sprintf("refusing to replace %s: not a regular file", path.c_str()), EINVAL);
  }
  std::string dir = DirName(path);
  std::string base = std::filesystem::path(path).filename().string();
  removeStaleTemps(dir, base);
  std::string tmpl = JoinPath(dir, tempPrefix(base) + std::to_string(::getpid()) + "-XXXXXX");
  // mkstemp writes the chosen letters over the X's, so it needs a writable, terminated buffer.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = -1, err = 0;
  // Creating and registering form one blocked step; a signal between them would end the process
  // with the new file left behind. errno is copied before later calls can change it.
  withSignalsBlocked([&] {
    fd = ::mkstemp(name.data());
    err = errno;
    if (fd >= 0) registerTemp(name.data());
  });
  if (fd < 0) return sysError("open", path, err);
  return PendingFile(path, name.data(), fd);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)), tmp_(std::move(other.tmp_)), fd_(other.fd_) {
  // Both fields mark the source as empty. Without this its destructor would close the descriptor
  // and delete the temporary that now belongs to the new object.
  other.fd_ = -1;
  other.tmp_.clear();
}

PendingFile::~PendingFile() {
  // An empty name means committed, failed or moved from: nothing is left to remove.
  if (tmp_.empty()) return;
  if (fd_ >= 0) ::close(fd_);
  ::unlink(tmp_.c_str());
  unregisterTemp(tmp_);
}

// Ends the write for good: with fd_ at -1 and tmp_ empty, later Write and Commit calls return
// EBADF and the destructor does nothing. Callers pass errno as an argument, so it is read before
// the close here.
Status PendingFile::fail(const char* op, int err) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(tmp_.c_str());
  unregisterTemp(tmp_);
  tmp_.clear();
  return sysError(op, path_, err);
}

Status PendingFile::Write(std::span<const uint8_t> data) {
  if (fd_ < 0) return sysError("write", path_, EBADF);
  size_t off = 0;
  // write may take fewer bytes than asked, so the loop goes on from off until all are written.
  while (off < data.size()) {
    ssize_t n = ::write(fd_, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    off += static_cast<size_t>(n);
  }
  return Ok();
}

Status PendingFile::Commit() {
  if (fd_ < 0) return sysError("write", path_, EBADF);
  // mkstemp creates the file with mode 0600. Setting the mode before the rename means the target
  // never appears with the narrower one.
  if (::fchmod(fd_, 0644) != 0) return fail("chmod", errno);
  int rc = ::close(fd_);
  // Cleared before rc is checked, so that fail does not close the descriptor a second time.
  fd_ = -1;
  if (rc != 0) return fail("close", errno);
  int err = 0;
  // Renaming and unregistering happen with the signals blocked, so the handler never sees a
  // registered name whose file has already moved.
  withSignalsBlocked([&] {
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
      err = errno;
    } else {
      unregisterTemp(tmp_);
    }
  });
  if (err != 0) return fail("rename", err);
  // The temporary's name no longer exists, and the empty string tells the destructor so.
  tmp_.clear();
  return Ok();
}

void RemoveTemporariesOnSignal() {
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = removeTempAndDie;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

Status WriteFileAtomic(const std::string& path, std::span<const uint8_t> data) {
  auto f = PendingFile::Create(path);
  if (!f.ok()) return f.error();
  POLYCART_RETURN_IF_ERROR(f->Write(data));
  return f->Commit();
}

Status WriteFileAtomic(const std::string& path, const std::string& text) {
  return WriteFileAtomic(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
  if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // If just one of them exists, they cannot be the same file.
  if (ea != eb) return false;
  std::error_code ec1, ec2;
  // Resolves links in the part of the path that exists and tidies the rest, so "d/new" equals
  // "dl/new" when dl links to d.
  auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec1), ec1);
  auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec2), ec2);
  // Falls back to comparing the spellings, with "." and ".." folded but links not resolved.
  if (ec1 || ec2) return AbsPath(a) == AbsPath(b);
  return ca == cb;
}

Status MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return Error(Sprintf("mkdir %s: %s", path.c_str(), ec.message().c_str()), ec.value());
  // Applies to the last directory of the path only, also when it was already there. The outcome is
  // not checked.
  std::filesystem::permissions(path, std::filesystem::perms(0755), ec);
  return Ok();
}

Result<std::vector<std::string>> ListDir(const std::string& dir) {
  std::error_code ec;
  std::vector<std::string> names;
  std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec);
  if (ec) return Error(Sprintf("open %s: %s", dir.c_str(), ec.message().c_str()), ec.value());
  for (const auto& e : it) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string AbsPath(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(path, ec);
  // The path comes back unchanged if it cannot be made absolute.
  if (ec) return path;
  return p.lexically_normal().string();
}

std::string DirName(const std::string& path) {
  auto p = std::filesystem::path(path).parent_path().string();
  // "." rather than an empty string gives callers a directory they can open.
  return p.empty() ? "." : p;
}

}  // namespace polycart
