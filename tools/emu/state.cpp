// Walks the chunk tree of a Nestopia save state.
#include "state.h"

namespace polycart::emu {
namespace {

// The caller must make sure four bytes lie at at. The top byte is widened before its shift, since
// as a plain int a value of 0x80 or more would reach the sign bit.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The id of path component name: its letters, padded with zeros to four.
bool idIs(std::span<const uint8_t> b, size_t at, const std::string& name) {
  for (size_t i = 0; i < 4; ++i) {
    // Comparing the padding too keeps a short name from matching a longer id: "PR" does not match
    // "PRG".
    uint8_t want = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
    if (b[at + i] != want) return false;
  }
  return true;
}

// Finds the child named name among the chunks that fill [begin, end).
Result<Chunk> child(std::span<const uint8_t> state, size_t begin, size_t end,
                    const std::string& name, const std::string& path) {
  size_t at = begin;
  while (at < end) {
    if (end - at < 8) return Errorf("save state is malformed at %zu", at);
    uint32_t n = le32(state, at + 4);
    // Comparing n with the bytes left, not adding it to at, means a huge length cannot wrap
    // around. The check above has already made sure that the 8 subtracted here are there.
    if (n > end - at - 8) return Errorf("save state is malformed at %zu", at);
    if (idIs(state, at, name)) return Chunk{at + 8, n};
    at += 8 + n;
  }
  return Errorf("save state has no chunk %s", path.c_str());
}

}  // namespace

Result<Chunk> FindChunk(std::span<const uint8_t> state, const std::string& path) {
  static const std::string root = "NST\x1A";
  Result<Chunk> cur = child(state, 0, state.size(), root, path);
  size_t from = 0;
  // For "CPU/RAM", from is 0 and then 4, and the search narrows to each found chunk's payload. A
  // trailing slash leaves from equal to the path's size, which yields an empty name and so an
  // error.
  while (cur.ok() && from <= path.size()) {
    size_t slash = path.find('/', from);
    std::string name =
        path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (name.empty() || name.size() > 4) return Errorf("save state has no chunk %s", path.c_str());
    cur = child(state, cur->offset, cur->offset + cur->size, name, path);
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  return cur;
}

Result<std::span<uint8_t>> Block(Bytes& state, const std::string& path) {
  Result<Chunk> c = FindChunk(state, path);
  if (!c.ok()) return c.error();
  if (c->size == 0 || state[c->offset] != 0)
    return Errorf("save state chunk %s is compressed", path.c_str());
  // The span skips the flag byte and points into state, so resizing state invalidates it.
  return std::span<uint8_t>(state).subspan(c->offset + 1, c->size - 1);
}

Result<Bytes> ReadBlock(const Bytes& state, const std::string& path) {
  Result<Chunk> c = FindChunk(state, path);
  if (!c.ok()) return c.error();
  if (c->size == 0 || state[c->offset] != 0)
    return Errorf("save state chunk %s is compressed", path.c_str());
  return Bytes(state.begin() + c->offset + 1, state.begin() + c->offset + c->size);
}

}  // namespace polycart::emu
