// An insertion-ordered map: the container of all colour-profile data, whose
// iteration order must not depend on hashing or on the machine.
#ifndef POLYCART_ORDMAP_ORDMAP_H_
#define POLYCART_ORDMAP_ORDMAP_H_

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace polycart::ordmap {

/// A map that remembers the order in which keys were first set. Keys are
/// never removed; iteration (begin/end, Keys) walks the keys in that order.
/// Values live in hash-map nodes, so references to them stay valid while
/// further keys are added.
template <typename K, typename V, typename Hash = std::hash<K>>
class Map {
 public:
  /// The value of k, or a value-initialised V (0, empty, null) when absent.
  V Get(const K& k) const {
    auto it = m_.find(k);
    return it == m_.end() ? V{} : it->second;
  }

  /// A pointer to the stored value of k, or nullptr when absent.
  V* Find(const K& k) {
    auto it = m_.find(k);
    return it == m_.end() ? nullptr : &it->second;
  }
  const V* Find(const K& k) const {
    auto it = m_.find(k);
    return it == m_.end() ? nullptr : &it->second;
  }

  /// True when k has been set.
  bool Has(const K& k) const { return m_.count(k) != 0; }

  /// Stores v under k; a new key goes to the end of the order.
  void Set(const K& k, V v) { Ref(k) = std::move(v); }

  /// The stored value of k, first setting it to a value-initialised V (and
  /// appending k to the order) when absent.
  V& Ref(const K& k) {
    auto [it, added] = m_.try_emplace(k);
    if (added) keys_.push_back(k);
    return it->second;
  }

  /// The stored value of a key that must be present.
  const V& At(const K& k) const { return m_.at(k); }

  /// The number of keys.
  size_t Len() const { return keys_.size(); }

  /// The keys in insertion order.
  const std::vector<K>& Keys() const { return keys_; }

  /// Iteration over the keys in insertion order.
  typename std::vector<K>::const_iterator begin() const { return keys_.begin(); }
  typename std::vector<K>::const_iterator end() const { return keys_.end(); }

 private:
  std::vector<K> keys_;
  std::unordered_map<K, V, Hash> m_;
};

/// Combines a hash value into a seed (for hashing key records).
inline size_t HashCombine(size_t seed, size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace polycart::ordmap

#endif  // POLYCART_ORDMAP_ORDMAP_H_
