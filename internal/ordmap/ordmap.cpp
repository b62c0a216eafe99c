// The map is a header-only template; this unit checks that the header stands
// on its own and instantiates the common forms once.
#include "ordmap/ordmap.h"

#include <cstdint>

namespace polycart::ordmap {

template class Map<uint16_t, double>;
template class Map<int, double>;

}  // namespace polycart::ordmap
