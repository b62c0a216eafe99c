/*
 * Builds a preview folder under a hidden temporary name beside its destination and swaps it in by
 * rename, so the destination changes only once the files are written. Begin makes the temporary
 * folder, Write fills it, and Commit puts it in place. tmp_ tells whether anything is left to
 * clean up: the destructor acts while it is set, and a successful Commit or a move clears it.
 */
#include "preview/folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "result/file.h"
#include "result/text.h"

namespace polycart::preview {

namespace {

/// True when the folder holds nothing or an earlier preview.
bool replaceable(const std::string& path) {
  auto names = ListDir(path);
  if (!names.ok()) return false;
  if (names->empty()) return true;
  auto index = ReadFile(JoinPath(path, "index.html"));
  if (!index.ok()) return false;
  std::string text(index->begin(), index->end());
  return text.find(kGenerator) != std::string::npos;
}

/// A new empty folder beside path whose name starts with "." + base + tag.
Result<std::string> besideTemp(const std::string& path, const char* tag) {
  std::string dir = DirName(path);
  std::string base = std::filesystem::path(path).filename().string();
  std::string tmpl = JoinPath(dir, "." + base + tag + "XXXXXX");
  // mkdtemp replaces the X's in tmpl with the name it chose and makes the folder open to its owner
  // only, hence the chmod in Begin.
  if (::mkdtemp(tmpl.data()) == nullptr)
    return Error(Sprintf("mkdir %s: %s", tmpl.c_str(), std::strerror(errno)), errno);
  return tmpl;
}

void removeAll(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace

Result<Folder> Folder::Begin(const std::string& path) {
  std::string abs = AbsPath(path);
  while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
  struct stat st;
  if (::stat(abs.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode) || !replaceable(abs))
      return Errorf("%s exists and is not an earlier preview", path.c_str());
  }
  std::vector<std::string> made;
  // Lists the missing parents before MakeDirs creates them: for /a/b/c/out with only /a present,
  // /a/b/c and then /a/b. The second test stops the walk at the root.
  for (std::string d = DirName(abs); !PathExists(d) && d != DirName(d); d = DirName(d))
    made.push_back(d);
  Status dirs = MakeDirs(DirName(abs));
  auto tmp = dirs.ok() ? besideTemp(abs, ".tmp-") : Result<std::string>(dirs.error());
  if (!tmp.ok()) {
    std::error_code ec;
    for (const std::string& d : made) std::filesystem::remove(d, ec);
    return tmp.error();
  }
  ::chmod(tmp->c_str(), 0755);
  return Folder(abs, *tmp, std::move(made));
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), tmp_(std::move(other.tmp_)), made_(std::move(other.made_)) {
  // A moved-from string need not be empty, and a leftover name would make other's destructor
  // delete the folder now held here.
  other.tmp_.clear();
}

Folder::~Folder() {
  if (tmp_.empty()) return;
  removeAll(tmp_);
  std::error_code ec;
  for (const std::string& d : made_) std::filesystem::remove(d, ec);  // only when empty
}

Status Folder::Write(const std::string& name, const Bytes& bytes) const {
  return WriteFileAtomic(JoinPath(tmp_, name), bytes);
}

Status Folder::Commit() {
  std::string old;
  if (PathExists(path_)) {
    // rename() puts a folder only in place of an empty one: move the old
    // one aside first.
    auto aside = besideTemp(path_, ".old-");
    if (!aside.ok()) return aside.error();
    if (std::rename(path_.c_str(), aside->c_str()) != 0) {
      int e = errno;
      removeAll(*aside);
      return Error(Sprintf("rename %s: %s", path_.c_str(), std::strerror(e)), e);
    }
    old = *aside;
  }
  if (std::rename(tmp_.c_str(), path_.c_str()) != 0) {
    int e = errno;
    // Puts the earlier preview back; tmp_ stays set, so the destructor still removes the new
    // folder.
    if (!old.empty()) std::rename(old.c_str(), path_.c_str());
    return Error(Sprintf("rename %s: %s", tmp_.c_str(), std::strerror(e)), e);
  }
  // From here the destructor leaves the new folder and its parents alone.
  tmp_.clear();
  if (!old.empty()) removeAll(old);
  return Ok();
}

}  // namespace polycart::preview
