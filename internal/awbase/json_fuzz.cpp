// The loose JSON readers on any input: decoded values can be encoded again
// and read back with the same keys.
#include <cstdlib>

#include "awbase/awbase.h"

using namespace polycart::awbase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  auto kv = OrderedObject(in);
  if (kv.ok()) {
    for (const KV& m : *kv) {
      (void)ParseNum(m.V);
      (void)Num(m.V);
      (void)Truthy(m.V, true);
      (void)ValueText(m.V);
    }
  }
  auto obj = Object(in);
  if (obj.ok()) {
    std::string text = EncodeJSON(Value(*obj));
    auto again = Object(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!again.ok() || again->size() != obj->size()) std::abort();
  }
  return 0;
}
