#include "fetch/adf.h"

#include <algorithm>
#include <filesystem>

#include "fetch/names.h"
#include "fetch/strings.h"
#include "result/file.h"
#include "result/text.h"

namespace polycart::fetch {

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kMinImage = 1760 * kBlock;
// A double-density disk is kMinImage bytes and a high-density one twice
// that; an image file much larger is no floppy and is not read.
constexpr size_t kMaxImage = 4 << 20;
constexpr uint32_t kRoot = 880;
constexpr int kHashSlots = 72;
constexpr uint32_t kMaxPointers = 72;
constexpr size_t kOFSData = 488;

uint32_t be32(std::span<const uint8_t> b, size_t pos) {
  return (uint32_t{b[pos]} << 24) | (uint32_t{b[pos + 1]} << 16) | (uint32_t{b[pos + 2]} << 8) |
         uint32_t{b[pos + 3]};
}

// One directory being walked: its block, the next hash slot, and the next
// entry of the chain being followed (0: take the next slot).
struct frame {
  uint32_t dir;
  int slot;
  uint32_t next;
  std::string prefix;
};

class adfReader {
 public:
  explicit adfReader(std::span<const uint8_t> image)
      : img_(image), blocks_(image.size() / kBlock), linked_(blocks_, false), ffs_(image[3] & 1) {}

  Result<FileMap> walk();

 private:
  Result<std::span<const uint8_t>> block(uint32_t n) const {
    if (n >= blocks_) return Errorf("ADF block %u out of range", n);
    return img_.subspan(size_t{n} * kBlock, kBlock);
  }

  // Marks a header or extension block as used; a second use means the
  // image's links form a loop.
  Status link(uint32_t n) {
    if (linked_[n]) return Errorf("ADF block %u is linked twice", n);
    linked_[n] = true;
    return Ok();
  }

  Status appendData(uint32_t n, Bytes* out) const;
  Result<Bytes> readFile(std::span<const uint8_t> hdr, const std::string& name);

  std::span<const uint8_t> img_;
  size_t blocks_;
  std::vector<bool> linked_;
  bool ffs_;
};

Status adfReader::appendData(uint32_t n, Bytes* out) const {
  auto data = block(n);
  if (!data.ok()) return data.error();
  if (ffs_) {
    out->insert(out->end(), data->begin(), data->end());
    return Ok();
  }
  uint32_t len = be32(*data, 12);
  if (len > kOFSData) return Errorf("ADF OFS data block %u length %u out of range", n, len);
  out->insert(out->end(), data->begin() + 24, data->begin() + 24 + len);
  return Ok();
}

Result<Bytes> adfReader::readFile(std::span<const uint8_t> hdr, const std::string& name) {
  uint32_t size = be32(hdr, 324);
  // No file can hold more than the image itself; a larger size is corrupt
  // and must not decide how much memory is taken.
  if (size > img_.size()) {
    return Errorf("ADF file %s size %u exceeds the image", Quote(name).c_str(), size);
  }
  Bytes out;
  out.reserve(size);
  std::span<const uint8_t> blk = hdr;
  for (;;) {
    uint32_t count = std::min(be32(blk, 8), kMaxPointers);
    for (uint32_t k = 0; k < count; k++) {
      POLYCART_RETURN_IF_ERROR(appendData(be32(blk, 308 - 4 * k), &out));
    }
    uint32_t ext = be32(blk, 504);
    if (ext == 0 || out.size() >= size) break;
    auto next = block(ext);
    if (!next.ok()) return next.error();
    POLYCART_RETURN_IF_ERROR(link(ext));
    blk = *next;
  }
  if (out.size() > size) out.resize(size);
  return out;
}

Result<FileMap> adfReader::walk() {
  FileMap files;
  auto root = block(kRoot);
  if (!root.ok()) return root.error();
  POLYCART_RETURN_IF_ERROR(link(kRoot));
  // A depth-first walk with its own stack, so that a deep (crafted) tree
  // cannot exhaust the program's stack; the order is that of a recursion.
  std::vector<frame> stack{{kRoot, 0, 0, ""}};
  while (!stack.empty()) {
    frame& f = stack.back();
    uint32_t cur = f.next;
    if (cur == 0) {
      if (f.slot == kHashSlots) {
        stack.pop_back();
        continue;
      }
      auto dir = block(f.dir);
      if (!dir.ok()) return dir.error();
      cur = be32(*dir, 24 + 4 * static_cast<size_t>(f.slot++));
      if (cur == 0) continue;
    }
    auto hdr = block(cur);
    if (!hdr.ok()) return hdr.error();
    POLYCART_RETURN_IF_ERROR(link(cur));
    f.next = be32(*hdr, 496);
    unsigned nameLen = (*hdr)[432];
    if (nameLen > 79) return Errorf("ADF name length %u out of range", nameLen);
    std::string name = latin1ToString(hdr->subspan(433, nameLen));
    if (!name.empty() && !IsPlainName(name)) {
      return Errorf("ADF entry %s in block %u has an unsafe name", Quote(name).c_str(), cur);
    }
    std::string path = f.prefix + name;
    auto type = static_cast<int32_t>(be32(*hdr, 508));
    if (type == 2) {
      stack.push_back({cur, 0, 0, path + "/"});  // f is invalid from here on
    } else if (type == -3) {
      auto data = readFile(*hdr, path);
      if (!data.ok()) return data.error();
      files[LowerName(path)] = std::move(*data);
    }
  }
  return files;
}

}  // namespace

Result<FileMap> ReadADF(std::span<const uint8_t> image, const std::string& path) {
  if (image.size() < kMinImage || image[0] != 'D' || image[1] != 'O' || image[2] != 'S') {
    return Errorf("%s is not an Amiga DOS floppy image", path.c_str());
  }
  return adfReader(image).walk();
}

Result<FileMap> ExtractADF(const std::string& path) {
  auto bytes = ReadFile(path, kMaxImage);
  if (!bytes.ok()) return bytes.error();
  return ReadADF(*bytes, path);
}

Result<std::vector<std::string>> FindADFs(const std::string& dir) {
  for (const std::string& d : {dir, JoinPath(JoinPath(dir, "Bonus"), "rom Amiga")}) {
    auto names = ListDir(d);
    if (!names.ok()) continue;
    std::vector<std::string> found;
    for (const auto& name : *names) {
      std::string lower = LowerName(name);
      if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".adf") != 0) continue;
      std::string full = JoinPath(d, name);
      std::error_code ec;
      if (std::filesystem::is_directory(full, ec)) continue;
      found.push_back(full);
    }
    if (!found.empty()) {
      std::sort(found.begin(), found.end());
      return found;
    }
  }
  return Errorf("no .adf files found in %s (or Bonus/rom Amiga/)", dir.c_str());
}

}  // namespace polycart::fetch
