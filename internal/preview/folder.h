// Writing a folder as a whole: it is built under a temporary name beside
// its place and renamed into place when complete.
#ifndef POLYCART_PREVIEW_FOLDER_H_
#define POLYCART_PREVIEW_FOLDER_H_

#include <string>
#include <vector>

#include "result/result.h"

namespace polycart::preview {

/// The text every preview's index.html carries, by which an earlier
/// preview is known.
inline constexpr const char* kGenerator = "<meta name=\"generator\" content=\"polycart preview\">";

class Folder {
 public:
  /// Checks that path may be replaced (absent, an empty folder or an earlier
  /// preview) and makes the temporary folder beside it (parents created;
  /// without a commit the ones made here are removed again when empty).
  static Result<Folder> Begin(const std::string& path);
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&&) = delete;
  Folder(const Folder&) = delete;
  /// Removes the temporary folder unless Commit succeeded.
  ~Folder();

  /// Writes a file into the temporary folder.
  Status Write(const std::string& name, const Bytes& bytes) const;
  /// Puts the folder in place of path, replacing what was there.
  Status Commit();

 private:
  Folder(std::string path, std::string tmp, std::vector<std::string> made)
      : path_(std::move(path)), tmp_(std::move(tmp)), made_(std::move(made)) {}
  std::string path_, tmp_;
  std::vector<std::string> made_;  ///< parents made by Begin, deepest first
};

}  // namespace polycart::preview

#endif  // POLYCART_PREVIEW_FOLDER_H_
