// The effect scripts of the game's sounds. Each was made from the sound's
// analysis (active length, loudness envelope, pitch contour, noisiness) by
// sfxtool and tuned by rendering it through the APU model beside the
// original. The note above each row gives the voices (P pulse, T triangle,
// N noise), the active frames of the original and of the rendered script,
// their spectral centroids, and the pulse duty and noise period shift that
// the tuning chose. Rows marked "fixed design" are kept as first made;
// pairs of resources holding the same sound share one script. The list is
// the output of "sfxtool table DATA" on the full game data.
#include "sfx/patch_table.h"

namespace polycart::sfx {
namespace {

constexpr uint8_t C0 = 0xC0;   // runs at once, no waits
constexpr uint8_t R80 = 0x80;  // the running script, with waits

const PatchRow kRows[] = {
    // fixed design
    {3, 27128, C0, "80 20 3c 00 82 18 3c 00 b3 05 ff 00"},
    // fixed design
    {5, 3834, R80, "82 3b 0e 00 b1 0a fc 05 85 00 f2 00"},
    // fixed design
    {8, 9844, C0, "81 a0 00 01 5f 03 ff 00"},
    // PN: 62 -> 62 frames, centroid 1659 -> 1683 Hz, duty 2 shift 0
    {9, 11190, R80,
     "81 d8 ff 01 3e 02 02 82 38 3e ff b1 04 04 28 "
     "86 06 fd 83 ff a8 00 fd 87 0f f8 85 00 f8 00"},
    // fixed design
    {10, 11188, R80,
     "80 24 20 0e 81 40 08 01 36 0e fc 05 83 "
     "ff b0 01 fd 0e 86 07 fc 83 ff d0 01 fc 00"},
    // P: 6 -> 6 frames, centroid 1802 -> 1827 Hz, duty 2 shift -2
    {11, 1062, C0, "82 3b 06 00 b1 0f 00 00"},
    // N: 34 -> 34 frames, centroid 2827 -> 2543 Hz, duty 1 shift -1
    {12, 6226, R80, "81 58 00 01 22 04 20 05 86 0e 01 07 86 0f ff 11 86 0e d9 00"},
    // N: 8 -> 8 frames, centroid 1380 -> 1349 Hz, duty 1 shift 1
    {13, 1428, C0, "81 b8 09 01 08 0f e8 00"},
    // TN: 30 -> 30 frames, centroid 689 -> 850 Hz, duty 1 shift 1
    {14, 5104, R80, "81 d8 01 01 1e 01 08 80 26 1e 00 11 86 09 f7 83 ff f8 00 f7 84 02 00"},
    // TN: 12 -> 12 frames, centroid 685 -> 828 Hz, duty 1 shift 2
    {15, 1950, C0, "81 f8 00 01 0c 07 fa 80 1a 0c 15 00"},
    // N: 127 -> 127 frames, centroid 1329 -> 1199 Hz, duty 1 shift 2
    {16, 22178, C0, "81 e8 00 01 7f 03 00 00"},
    // N: 5 -> 5 frames, centroid 2178 -> 2178 Hz, duty 1 shift -1
    {44, 882, C0, "81 88 00 01 05 0b f5 00"},
    // PN: 42 -> 42 frames, centroid 2182 -> 1922 Hz, duty 2 shift -2
    {45, 7684, R80,
     "81 b8 fb 01 2a 03 16 82 1d 2a 00 b1 04 1f 03 86 07 f4 83 ff a8 f8 "
     "f4 87 0a ef 85 30 ef 06 86 03 00 83 ff 78 00 00 87 04 00 85 ff 00 00"},
    // PN: 64 -> 64 frames, centroid 1297 -> 1141 Hz, duty 2 shift 1
    {48, 13374, R80,
     "81 d8 01 01 40 01 05 82 1a 40 0d b1 01 04 17 86 09 fc 83 ff f8 ff "
     "fc 87 07 fd 85 02 fd 22 86 01 04 83 ff b8 00 04 87 01 03 85 d0 03 00"},
    // fixed design
    {49, 5278, R80, "80 31 07 ea 08 80 34 07 ec 08 80 39 0a ee 00"},
    // T: 23 -> 23 frames, centroid 491 -> 553 Hz, duty 1 shift -2
    {50, 6246, R80, "80 33 17 fc 05 84 00 00"},
    // N: 4 -> 4 frames, centroid 2330 -> 2344 Hz, duty 1 shift -2
    {51, 614, C0, "81 68 05 01 04 0a db 00"},
    // N: 3 -> 3 frames, centroid 1943 -> 2014 Hz, duty 1 shift 1
    {53, 424, C0, "81 98 00 01 03 0a cb 00"},
    // N: 47 -> 47 frames, centroid 1044 -> 1242 Hz, duty 1 shift 2
    {54, 8172, R80,
     "81 c8 03 01 2f 07 01 09 86 08 f6 83 ff "
     "e8 02 f6 08 86 03 00 83 ff f8 00 00 00"},
    // N: 20 -> 20 frames, centroid 2102 -> 2099 Hz, duty 1 shift -2
    {57, 3626, R80,
     "81 88 fc 01 14 0d da 04 86 04 17 83 ff "
     "78 04 17 04 86 0a f8 83 ff 88 05 f8 00"},
    // N: 5 -> 5 frames, centroid 539 -> 1122 Hz, duty 1 shift 1
    {58, 870, C0, "81 e8 04 01 05 0d db 00"},
    // N: 29 -> 29 frames, centroid 1564 -> 1572 Hz, duty 1 shift 1
    {60, 5010, C0, "81 b8 00 01 1d 0e fa 00"},
    // N: 10 -> 10 frames, centroid 2044 -> 2042 Hz, duty 1 shift -2
    {61, 1760, R80, "81 98 fc 01 0a 0e cb 04 86 01 0b 83 ff 88 03 0b 00"},
    // N: 44 -> 44 frames, centroid 920 -> 1117 Hz, duty 1 shift 2
    {62, 8622, R80, "81 d8 03 01 2c 04 11 0a 86 0f fb 83 ff f8 00 fb 00"},
    // N: 8 -> 8 frames, centroid 3433 -> 2442 Hz, duty 1 shift -1
    {63, 1274, R80, "81 58 00 01 08 0d 03 04 86 0e ce 00"},
    // N: 26 -> 26 frames, centroid 1374 -> 1318 Hz, duty 1 shift 2
    {64, 4766, R80,
     "81 c8 00 01 1a 02 04 0b 86 05 2b 83 ff c8 0a 2b 03 "
     "86 0d c7 83 ff e8 fb c7 03 86 02 03 83 ff d8 fc 03 00"},
    // N: 15 -> 15 frames, centroid 1344 -> 1322 Hz, duty 1 shift 2
    {65, 2484, R80,
     "81 d8 00 01 0f 02 19 06 86 0b d1 83 ff "
     "d8 fb d1 03 86 02 03 83 ff c8 fa 03 00"},
    // N: 6 -> 6 frames, centroid 2858 -> 2307 Hz, duty 1 shift -2
    {74, 960, C0, "81 78 f7 01 06 0b e7 00"},
    // N: 29 -> 29 frames, centroid 2499 -> 2464 Hz, duty 1 shift -2
    {75, 5094, R80, "81 68 02 01 1d 02 0f 07 86 09 fc 83 ff 78 fd fc 00"},
    // N: 8 -> 8 frames, centroid 1132 -> 1142 Hz, duty 1 shift 1
    {77, 1530, C0, "81 e8 02 01 08 0e e9 00"},
    // TN: 4 -> 4 frames, centroid 870 -> 865 Hz, duty 1 shift 2
    {78, 606, C0, "81 e8 05 01 04 0d fe 80 30 04 00 00"},
    // N: 8 -> 8 frames, centroid 2150 -> 2080 Hz, duty 1 shift 2
    {79, 1602, C0, "81 88 04 01 08 0f e8 00"},
    // N: 38 -> 38 frames, centroid 1328 -> 1372 Hz, duty 1 shift 1
    {80, 6608, R80,
     "81 d8 fb 01 26 03 21 03 86 09 f5 83 ff "
     "c8 02 f5 0b 86 01 01 83 ff e8 ff 01 00"},
    // N: 2 -> 2 frames, centroid 2013 -> 2042 Hz, duty 1 shift -1
    {81, 232, C0, "81 98 f0 01 02 05 d5 00"},
    // N: 24 -> 24 frames, centroid 2059 -> 2055 Hz, duty 1 shift 1
    {82, 4130, R80,
     "81 88 ff 01 18 0c fb 0c 86 08 0f 83 ff "
     "78 0c 0f 04 86 0c ee 83 ff a8 0b ee 00"},
    // TN: 126 -> 126 frames, centroid 766 -> 984 Hz, duty 1 shift 2
    {84, 22698, C0, "81 e8 00 01 7e 05 00 80 19 7e 01 00"},
    // N: 14 -> 14 frames, centroid 2897 -> 2290 Hz, duty 1 shift -2
    {85, 2448, C0, "81 68 04 01 0e 08 f9 00"},
    // N: 54 -> 54 frames, centroid 1007 -> 1146 Hz, duty 1 shift 2
    {86, 11330, R80,
     "81 c8 0a 01 36 03 34 03 86 0c 04 83 ff e8 00 04 0b "
     "86 0f fc 83 ff e8 01 fc 0a 86 0d fc 83 ff f8 00 fc 00"},
    // N: 23 -> 23 frames, centroid 2529 -> 2429 Hz, duty 1 shift -1
    {87, 5420, R80,
     "81 78 f0 01 17 07 1c 03 86 0c de 83 ff 48 0c de 04 "
     "86 04 fd 83 ff 78 fb fd 0b 86 01 0a 83 ff 38 08 0a 00"},
    // N: 9 -> 9 frames, centroid 2828 -> 2465 Hz, duty 1 shift -2
    {88, 1460, C0, "81 48 06 01 09 0f f3 00"},
    // fixed design
    {89, 9140, R80,
     "82 1e 38 00 73 08 fc 80 2a 38 00 81 b0 00 81 38 05 fe 0c 87 0b fc 86 07 "
     "fe 0c 87 08 fd 86 05 ff 0c 87 0b fb 86 07 fc 0a 85 00 f6 83 ff ff 01 f8 00"},
    // N: 46 -> 46 frames, centroid 1773 -> 1757 Hz, duty 1 shift -2
    {90, 8100, R80,
     "81 b8 fb 01 2e 08 24 03 86 0e ce 83 ff "
     "a8 04 ce 04 86 02 01 83 ff b8 ff 01 00"},
    // N: 20 -> 20 frames, centroid 1990 -> 2088 Hz, duty 1 shift 0
    {91, 3360, C0, "81 88 02 01 14 0f f7 00"},
    // N: 6 -> 6 frames, centroid 2681 -> 2607 Hz, duty 1 shift -2
    {92, 1320, C0, "81 28 00 01 06 0e e1 00"},
    // N: 31 -> 31 frames, centroid 2065 -> 2145 Hz, duty 1 shift -2
    {93, 5640, R80, "81 98 fc 01 1f 0e ed 04 86 09 fd 83 ff 88 01 fd 00"},
    // N: 3 -> 3 frames, centroid 3195 -> 2467 Hz, duty 1 shift -2
    {94, 490, C0, "81 48 00 01 03 0e b2 00"},
    // N: 12 -> 12 frames, centroid 3098 -> 2423 Hz, duty 1 shift 0
    {95, 2026, C0, "81 68 00 01 0c 0a fe 00"},
    // same sound as 81
    {96, 232, C0, "81 98 f0 01 02 05 d5 00"},
    // PT: 82 -> 82 frames, centroid 610 -> 645 Hz, duty 2 shift -2
    {97, 14712, C0, "82 26 52 00 b1 02 00 80 32 52 00 00"},
    // N: 26 -> 26 frames, centroid 3187 -> 2473 Hz, duty 1 shift -1
    {98, 4472, C0, "81 58 01 01 1a 0a fc 00"},
    // N: 31 -> 31 frames, centroid 2081 -> 2231 Hz, duty 1 shift -1
    {99, 5296, R80,
     "81 78 05 01 1f 03 1d 03 86 08 fb 83 ff "
     "88 01 fb 15 86 01 03 83 ff a8 fe 03 00"},
    // N: 16 -> 16 frames, centroid 2135 -> 2130 Hz, duty 1 shift -1
    {100, 2724, R80,
     "81 98 00 01 10 08 f5 05 86 05 01 83 ff "
     "98 fd 01 05 86 05 fa 83 ff 88 03 fa 00"},
    // N: 5 -> 5 frames, centroid 1424 -> 1378 Hz, duty 1 shift 1
    {101, 730, C0, "81 b8 10 01 05 0c de 00"},
    // fixed design
    {102, 9844, C0, "81 a0 00 01 5f 03 ff 00"},
    // N: 28 -> 28 frames, centroid 2774 -> 2459 Hz, duty 1 shift -2
    {103, 4848, R80,
     "81 48 0a 01 1c 03 36 03 86 0d dc 83 ff "
     "68 03 dc 05 86 02 02 83 ff 78 fc 02 00"},
    // PT: 134 -> 134 frames, centroid 484 -> 684 Hz, duty 1 shift -2
    {104, 23896, C0, "82 0c 86 00 71 01 00 80 17 86 00 00"},
    // fixed design
    {105, 41506, R80, "80 26 82 ff 82 1c 87 ff b3 03 02 28 85 00 00 84 00 2d 85 01 fd 84 02 00"},
    // N: 68 -> 68 frames, centroid 2156 -> 2145 Hz, duty 1 shift 0
    {106, 11880, C0, "81 98 00 01 44 0d 00 00"},
    // N: 99 -> 99 frames, centroid 2797 -> 2369 Hz, duty 1 shift -2
    {107, 20934, R80, "81 78 00 01 63 0f ee 0b 86 02 00 83 ff 78 00 00 00"},
    // same sound as 75
    {108, 5094, R80, "81 68 02 01 1d 02 0f 07 86 09 fc 83 ff 78 fd fc 00"},
    // fixed design
    {109, 5278, R80, "80 31 07 ea 08 80 34 07 ec 08 80 39 0a ee 00"},
    // same sound as 84
    {110, 22698, C0, "81 e8 00 01 7e 05 00 80 19 7e 01 00"},
    // N: 95 -> 95 frames, centroid 2270 -> 2183 Hz, duty 1 shift -1
    {111, 17500, R80, "81 58 02 01 5f 0b fc 21 86 01 01 83 ff a8 00 01 00"},
    // PN: 20 -> 20 frames, centroid 1704 -> 1630 Hz, duty 2 shift -1
    {112, 3472, R80,
     "81 98 02 01 14 01 0c 82 2a 14 1d b1 02 13 06 "
     "86 06 fc 83 ff a8 ff fc 87 09 f9 85 fe f9 00"},
    // N: 15 -> 15 frames, centroid 1708 -> 1767 Hz, duty 1 shift 0
    {113, 2532, R80,
     "81 b8 f8 01 0f 05 12 04 86 09 e7 83 ff "
     "98 04 e7 04 86 03 ff 83 ff a8 08 ff 00"},
    // PN: 38 -> 38 frames, centroid 1569 -> 1438 Hz, duty 1 shift -2
    {114, 6538, R80,
     "81 b8 00 01 26 01 02 82 25 26 02 71 02 "
     "03 17 86 05 fc 83 ff c8 00 fc 87 06 fb 00"},
    // PN: 56 -> 56 frames, centroid 1509 -> 1433 Hz, duty 1 shift -2
    {115, 9682, R80,
     "81 c8 00 01 38 01 02 82 23 38 02 71 01 04 1c 86 05 fd 83 ff b8 ff "
     "fd 87 09 fb 85 fa fb 18 86 00 05 83 ff 98 05 05 87 01 09 85 30 09 00"},
    // N: 50 -> 50 frames, centroid 1891 -> 1859 Hz, duty 1 shift 0
    {116, 9264, R80,
     "81 b8 fa 01 32 02 29 05 86 0f f2 83 ff 98 00 f2 0b "
     "86 05 08 83 ff 98 03 08 09 86 09 fd 83 ff b8 ff fd 00"},
    // PN: 28 -> 28 frames, centroid 2420 -> 2187 Hz, duty 2 shift -2
    {117, 4886, R80,
     "81 68 01 01 1c 05 01 82 1b 1c 00 b1 04 01 0a "
     "86 06 fc 83 ff 78 01 fc 87 05 fd 85 fe fd 00"},
    // N: 9 -> 9 frames, centroid 778 -> 1042 Hz, duty 1 shift 1
    {119, 1514, C0, "81 f8 00 01 09 0f eb 00"},
    // N: 6 -> 6 frames, centroid 2606 -> 2511 Hz, duty 1 shift -2
    {120, 1084, C0, "81 48 fa 01 06 0c e5 00"},
    // N: 11 -> 11 frames, centroid 2059 -> 1557 Hz, duty 1 shift -2
    {121, 2282, C0, "81 b8 ff 01 0b 0d f2 00"},
    // PN: 30 -> 30 frames, centroid 1305 -> 1301 Hz, duty 1 shift 1
    {122, 5240, R80,
     "81 f8 fc 01 1e 05 0d 82 24 1e 00 71 05 0c 04 86 09 ef 83 ff e8 f8 "
     "ef 87 08 f0 85 1c f0 06 86 02 00 83 ff b8 00 00 87 02 00 85 fe 00 00"},
    // N: 98 -> 98 frames, centroid 1638 -> 1601 Hz, duty 1 shift 1
    {123, 17198, C0, "81 b8 00 01 62 0b ff 00"},
    // N: 10 -> 10 frames, centroid 2263 -> 2228 Hz, duty 1 shift -2
    {124, 1742, C0, "81 78 05 01 0a 09 f5 00"},
    // TN: 151 -> 151 frames, centroid 1089 -> 1192 Hz, duty 1 shift 1
    {132, 26414, C0, "81 d8 00 01 97 09 00 80 1a 97 01 00"},
    // PN: 52 -> 52 frames, centroid 1647 -> 1648 Hz, duty 1 shift 2
    {136, 9340, R80,
     "81 f8 ff 01 34 01 01 82 2f 34 f9 71 03 02 13 86 02 02 83 ff d8 fb "
     "02 87 05 05 85 27 05 03 86 02 ff 83 ff c8 00 ff 87 06 fe 85 fe fe 00"},
    // N: 116 -> 116 frames, centroid 1820 -> 1742 Hz, duty 1 shift 0
    {139, 20314, C0, "81 a8 00 01 74 07 00 00"},
    // N: 50 -> 43 frames, centroid 1498 -> 1498 Hz, duty 1 shift 1
    {140, 17432, R80,
     "81 b8 08 01 2b 0c ff 06 86 0c e1 83 ff "
     "e8 f0 e1 04 86 04 00 83 ff a8 00 00 00"},
    // P: 58 -> 57 frames, centroid 2642 -> 2739 Hz, duty 1 shift -2
    {141, 10556, R80, "82 48 39 00 71 06 00 18 87 06 28 03 87 0d e7 05 87 05 ff 85 01 ff 00"},
    // N: 90 -> 90 frames, centroid 2536 -> 2300 Hz, duty 1 shift -2
    {142, 16328, R80, "81 88 00 01 5a 0c fd 2c 86 04 00 83 ff 88 00 00 00"},
};

}  // namespace

std::span<const PatchRow> PatchRows() { return kRows; }

}  // namespace polycart::sfx
