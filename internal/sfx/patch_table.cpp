// The effect scripts of the game's sounds. Each was made from the sound's
// analysis (active length, loudness envelope, pitch contour, noisiness)
// and tuned by rendering it through the APU model beside the original.
#include "sfx/patch_table.h"

namespace polycart::sfx {
namespace {

constexpr uint8_t C0 = 0xC0;  // runs at once, no waits
constexpr uint8_t R80 = 0x80; // the running script, with waits

const PatchRow kRows[] = {
    {3, 27128, C0, "80 20 3c 00 82 18 3c 00 b3 05 ff 00"},
    {5, 3834, R80, "82 3b 0e 00 b1 0a fc 05 85 00 f2 00"},
    {8, 9844, C0, "81 a0 00 01 5f 03 ff 00"},
    {10, 11188, R80,
     "80 24 20 0e 81 40 08 01 36 0e fc 05 83 ff b0 01 fd 0e 86 07 fc 83 ff d0 01 fc 00"},
    {49, 5278, R80, "80 31 07 ea 08 80 34 07 ec 08 80 39 0a ee 00"},
    {89, 9140, R80,
     "82 1e 38 00 73 08 fc 80 2a 38 00 81 b0 00 81 38 05 fe 0c 87 0b fc 86 07 fe 0c 87 08 fd "
     "86 05 ff 0c 87 0b fb 86 07 fc 0a 85 00 f6 83 ff ff 01 f8 00"},
    {102, 9844, C0, "81 a0 00 01 5f 03 ff 00"},
    {105, 41506, R80, "80 26 82 ff 82 1c 87 ff b3 03 02 28 85 00 00 84 00 2d 85 01 fd 84 02 00"},
    {109, 5278, R80, "80 31 07 ea 08 80 34 07 ec 08 80 39 0a ee 00"},
};

}  // namespace

std::span<const PatchRow> PatchRows() { return kRows; }

}  // namespace polycart::sfx
