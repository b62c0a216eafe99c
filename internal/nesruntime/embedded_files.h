// The read-only file set compiled into the program (generated at build
// time from the runtime bank files).
#ifndef POLYCART_NESRUNTIME_EMBEDDED_FILES_H_
#define POLYCART_NESRUNTIME_EMBEDDED_FILES_H_

#include <cstddef>

namespace polycart::nesruntime {

/// One file of the set.
struct EmbeddedFile {
  const char* name;           ///< file name, e.g. "util.bin"; nullptr ends the set
  const unsigned char* data;  ///< contents (one spare byte after them)
  size_t size;                ///< length in bytes
};

/// The set, ended by an entry whose name is nullptr.
extern const EmbeddedFile kEmbeddedFiles[];

}  // namespace polycart::nesruntime

#endif  // POLYCART_NESRUNTIME_EMBEDDED_FILES_H_
