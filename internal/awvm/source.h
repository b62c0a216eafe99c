// Where a VM takes the game's resources from: an opened data directory, or
// resources held in memory (tests and fuzzing).
#ifndef POLYCART_AWVM_SOURCE_H_
#define POLYCART_AWVM_SOURCE_H_

#include <map>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "result/result.h"

namespace polycart::awvm {

/// Resource access of the VM and the profiling runs.
class Source {
 public:
  virtual ~Source() = default;
  /// The resource's bytes, shared and read-only.
  virtual Result<awbase::ResBytes> Load(int num) = 0;
  /// The directory records; entry i is resource i.
  virtual const std::vector<awbase::Entry>& Entries() const = 0;
  /// The data directory on disk, or empty when there is none.
  virtual std::string Dir() const = 0;
  /// A file of Dir by name in any letter case (awbase::FindFile).
  virtual std::pair<std::string, bool> Find(const std::string& name) const {
    return awbase::FindFile(Dir(), name);
  }

  /// True when num is a directory entry of type 2 (a full-screen bitmap).
  bool IsBitmap(int num) const {
    const auto& e = Entries();
    return num >= 0 && size_t(num) < e.size() && e[size_t(num)].Type == awbase::kTypeBitmap;
  }
};

/// An opened data directory (not owned).
class DataSource final : public Source {
 public:
  explicit DataSource(awbase::Data& data) : data_(&data) {}
  Result<awbase::ResBytes> Load(int num) override { return data_->Load(num); }
  const std::vector<awbase::Entry>& Entries() const override { return data_->Entries; }
  std::string Dir() const override { return data_->Dir; }
  /// From the listing taken when the directory was opened.
  std::pair<std::string, bool> Find(const std::string& name) const override {
    return data_->Find(name);
  }

 private:
  awbase::Data* data_;
};

/// Resources held in memory. Load fails like a data directory would for a
/// number outside Entries and for an entry without bytes.
class MemSource final : public Source {
 public:
  std::vector<awbase::Entry> entries;
  std::map<int, awbase::ResBytes> res;
  std::string dir;

  /// Adds a resource of the given type as the next entry; returns its number.
  int Add(Bytes bytes, int type);

  Result<awbase::ResBytes> Load(int num) override;
  const std::vector<awbase::Entry>& Entries() const override { return entries; }
  std::string Dir() const override { return dir; }
};

}  // namespace polycart::awvm

#endif  // POLYCART_AWVM_SOURCE_H_
