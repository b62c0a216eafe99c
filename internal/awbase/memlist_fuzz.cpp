// A MEMLIST.BIN and one bank from one input: the first two bytes give the
// directory's length, the rest after it is the bank. Every entry is cut
// from the bank as Load would, whatever the entry's bank number.
#include <cstdlib>

#include "awbase/awbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t listLen = size_t(data[0]) << 8 | data[1];
  std::span<const uint8_t> rest(data + 2, size - 2);
  if (listLen > rest.size()) listLen = rest.size();
  auto entries = polycart::awbase::ParseMemlist(rest.subspan(0, listLen));
  if (entries.size() > listLen / 20) std::abort();
  auto bank = rest.subspan(listLen);
  for (const auto& e : entries) {
    auto r = polycart::awbase::Extract(e, bank);
    if (r.ok() && r->size() != e.Size) std::abort();
  }
  return 0;
}
