// The effect scripts of the game's sounds. Each was made from the sound's
// analysis (active length, loudness envelope, pitch contour, noisiness) by
// sfxtool and tuned by rendering it through the APU model beside the
// original. The note above each row gives the voices (P pulse, T triangle,
// N noise), the active frames of the original and of the rendered script,
// their spectral centroids, and the pulse duty and noise period shift that
// the tuning chose. Rows marked "fixed design" are kept as first made.
#include "sfx/patch_table.h"

namespace polycart::sfx {
namespace {

constexpr uint8_t C0 = 0xC0;  // runs at once, no waits
constexpr uint8_t R80 = 0x80;  // the running script, with waits

const PatchRow kRows[] = {
    // fixed design
    {3, 27128, C0, "80 20 3c 00 82 18 3c 00 b3 05 ff 00"},
    // fixed design
    {5, 3834, R80, "82 3b 0e 00 b1 0a fc 05 85 00 f2 00"},
    // fixed design
    {8, 9844, C0, "81 a0 00 01 5f 03 ff 00"},
    // TN: 62 -> 62 frames, centroid 1659 -> 1703 Hz, duty 1 shift -1
    {9, 11190, R80,
     "81 c8 fc 01 3e 02 04 80 44 3d ff 10 86 05 01 83 ff 88 00 01 "
     "84 00 18 86 06 ff 83 ff 98 00 ff 0f 86 05 f6 83 ff 98 02 f6 00"},
    // fixed design
    {10, 11188, R80,
     "80 24 20 0e 81 40 08 01 36 0e fc 05 83 "
     "ff b0 01 fd 0e 86 07 fc 83 ff d0 01 fc 00"},
    // PN: 6 -> 6 frames, centroid 1802 -> 1779 Hz, duty 1 shift -2
    {11, 1062, C0, "81 98 00 01 06 06 00 82 2f 06 00 71 0f 00 00"},
    // N: 34 -> 34 frames, centroid 2827 -> 2318 Hz, duty 1 shift 2
    {12, 6226, R80, "81 28 00 01 22 04 20 05 86 0e 01 0d 86 0f ff 0b 86 0e d6 00"},
    // N: 8 -> 8 frames, centroid 1380 -> 1321 Hz, duty 1 shift 0
    {13, 1428, C0, "81 a8 08 01 08 0f de 00"},
    // TN: 30 -> 30 frames, centroid 689 -> 669 Hz, duty 1 shift 2
    {14, 5104, R80,
     "81 e8 02 01 1e 01 0b 80 19 1d 00 08 86 07 f1 83 ff f8 fb "
     "f1 03 86 04 0e 83 ff e8 02 0e 06 86 09 f6 83 ff f8 00 f6 00"},
    // TN: 12 -> 12 frames, centroid 685 -> 703 Hz, duty 1 shift 1
    {15, 1950, C0, "81 e8 02 01 0c 07 f6 80 1a 0b 1d 00"},
    // N: 127 -> 127 frames, centroid 1329 -> 1277 Hz, duty 1 shift 1
    {16, 22178, C0, "81 d8 00 01 7f 03 00 00"},
    // N: 5 -> 5 frames, centroid 2178 -> 1940 Hz, duty 1 shift -2
    {44, 882, C0, "81 78 00 01 05 0b d3 00"},
    // PN: 42 -> 42 frames, centroid 2182 -> 1747 Hz, duty 1 shift -2
    {45, 7684, R80,
     "81 a8 00 01 2a 03 16 82 1d 2a 00 71 04 1f 03 86 07 f4 83 ff a8 f8 f4 87 0a ef 85 db ef 06 "
     "86 03 00 83 ff 78 00 00 87 04 00 85 20 00 0d 86 03 ff 83 ff 78 00 ff 87 04 fe 85 03 fe 00"},
    // PN: 64 -> 64 frames, centroid 1297 -> 1305 Hz, duty 1 shift -1
    {48, 13374, R80,
     "81 b8 00 01 40 01 04 82 1a 40 00 71 01 03 14 86 06 11 83 ff a8 0a 11 87 05 0e 85 30 0e 03 "
     "86 09 fc 83 ff c8 ff fc 87 07 fd 85 02 fd 22 86 01 ff 83 ff 98 00 ff 87 01 00 85 d0 00 00"},
    // fixed design
    {49, 5278, R80, "80 31 07 ea 08 80 34 07 ec 08 80 39 0a ee 00"},
    // TN: 23 -> 23 frames, centroid 491 -> 501 Hz, duty 1 shift 1
    {50, 6246, R80,
     "81 e8 00 01 17 01 11 80 27 0c f7 05 86 06 f0 84 "
     "07 03 86 03 f9 84 00 04 86 01 ff 83 ff e8 ff ff 00"},
    // N: 4 -> 4 frames, centroid 2330 -> 2080 Hz, duty 1 shift -2
    {51, 614, C0, "81 68 05 01 04 0a d5 00"},
    // N: 3 -> 3 frames, centroid 1943 -> 1726 Hz, duty 1 shift -2
    {53, 424, C0, "81 78 f0 01 03 0a 8e 00"},
    // N: 47 -> 47 frames, centroid 1044 -> 1074 Hz, duty 1 shift 2
    {54, 8172, R80,
     "81 c8 03 01 2f 07 01 09 86 08 f6 83 ff e8 02 "
     "f6 08 86 03 0a 83 ff f8 00 0a 03 86 05 fe 00"},
    // N: 20 -> 20 frames, centroid 2102 -> 2094 Hz, duty 1 shift -2
    {57, 3626, R80,
     "81 88 fc 01 14 0d da 04 86 04 0f 83 ff 78 02 0f 06 "
     "86 0a ea 83 ff 88 fc ea 04 86 04 f9 83 ff 78 0c f9 00"},
    // TN: 5 -> 5 frames, centroid 539 -> 626 Hz, duty 1 shift 1
    {58, 870, C0, "81 f8 00 01 05 09 d5 80 17 04 00 00"},
    // N: 29 -> 29 frames, centroid 1564 -> 1473 Hz, duty 1 shift 0
    {60, 5010, C0, "81 a8 00 01 1d 0e f8 00"},
    // N: 10 -> 10 frames, centroid 2044 -> 1896 Hz, duty 1 shift -2
    {61, 1760, R80, "81 98 fc 01 0a 0e cb 04 86 01 02 83 ff 88 03 02 00"},
    // N: 44 -> 44 frames, centroid 920 -> 885 Hz, duty 1 shift 2
    {62, 8622, R80,
     "81 d8 03 01 2c 04 11 0a 86 0f fa 83 ff f8 00 "
     "fa 0c 86 0a e0 04 86 02 ff 83 ff f8 00 ff 00"},
    // N: 8 -> 8 frames, centroid 3433 -> 2018 Hz, duty 1 shift 2
    {63, 1274, R80, "81 28 00 01 08 0d 03 04 86 0e c0 00"},
    // N: 26 -> 26 frames, centroid 1374 -> 1417 Hz, duty 1 shift 1
    {64, 4766, R80,
     "81 b8 00 01 1a 02 04 0b 86 05 2b 83 ff b8 0a 2b 03 "
     "86 0d c7 83 ff d8 fb c7 03 86 02 fe 83 ff c8 fc fe 00"},
    // N: 15 -> 15 frames, centroid 1344 -> 1279 Hz, duty 1 shift 1
    {65, 2484, R80,
     "81 c8 00 01 0f 02 19 06 86 0b d1 83 ff "
     "c8 fb d1 03 86 02 fd 83 ff b8 fa fd 00"},
    // N: 6 -> 6 frames, centroid 2858 -> 1885 Hz, duty 1 shift 2
    {74, 960, C0, "81 28 00 01 06 0b c1 00"},
    // N: 29 -> 29 frames, centroid 2499 -> 2361 Hz, duty 1 shift -2
    {75, 5094, R80,
     "81 68 eb 01 1d 02 1f 03 86 08 03 83 ff 28 14 03 04 "
     "86 09 eb 83 ff 78 e6 eb 03 86 05 fd 83 ff 28 00 fd 00"},
    // N: 8 -> 8 frames, centroid 1132 -> 1153 Hz, duty 1 shift -1
    {77, 1530, C0, "81 c8 00 01 08 0e de 00"},
    // N: 4 -> 4 frames, centroid 870 -> 900 Hz, duty 1 shift 0
    {78, 606, C0, "81 e8 08 01 04 0d fd 00"},
    // N: 8 -> 8 frames, centroid 2150 -> 1779 Hz, duty 1 shift -2
    {79, 1602, C0, "81 88 fc 01 08 0f cc 00"},
    // N: 38 -> 38 frames, centroid 1328 -> 1294 Hz, duty 1 shift 0
    {80, 6608, R80,
     "81 c8 fb 01 26 03 21 03 86 09 fd 83 ff b8 04 fd 08 "
     "86 07 e1 83 ff d8 00 e1 03 86 01 00 83 ff d8 ff 00 00"},
    // N: 2 -> 2 frames, centroid 2013 -> 1871 Hz, duty 1 shift -2
    {81, 232, C0, "81 88 f0 01 02 05 d5 00"},
    // N: 24 -> 24 frames, centroid 2059 -> 2056 Hz, duty 1 shift -1
    {82, 4130, R80,
     "81 68 0c 01 18 0c 0b 04 86 0f f3 83 ff 98 ee f3 08 "
     "86 08 0f 83 ff 08 20 0f 04 86 0c ea 83 ff 88 0d ea 00"},
    // N: 126 -> 126 frames, centroid 766 -> 739 Hz, duty 1 shift 2
    {84, 22698, C0, "81 f8 00 01 7e 07 ff 00"},
    // N: 14 -> 14 frames, centroid 2897 -> 2157 Hz, duty 1 shift -2
    {85, 2448, C0, "81 68 04 01 0e 08 f8 00"},
    // N: 54 -> 54 frames, centroid 1007 -> 980 Hz, duty 1 shift 2
    {86, 11330, R80,
     "81 c8 0a 01 36 03 34 03 86 0c 04 83 ff e8 00 04 0b "
     "86 0f fc 83 ff e8 01 fc 0a 86 0d fa 83 ff f8 00 fa 00"},
    // N: 23 -> 23 frames, centroid 2529 -> 2238 Hz, duty 1 shift -2
    {87, 5420, R80,
     "81 68 fb 01 17 07 1c 03 86 0c de 83 ff "
     "58 04 de 04 86 04 fd 83 ff 68 fa fd 00"},
    // N: 9 -> 9 frames, centroid 2828 -> 2314 Hz, duty 1 shift -2
    {88, 1460, C0, "81 58 05 01 09 0f ef 00"},
    // fixed design
    {89, 9140, R80,
     "82 1e 38 00 73 08 fc 80 2a 38 00 81 b0 00 81 38 05 fe 0c 87 0b fc 86 07 "
     "fe 0c 87 08 fd 86 05 ff 0c 87 0b fb 86 07 fc 0a 85 00 f6 83 ff ff 01 f8 00"},
    // N: 46 -> 46 frames, centroid 1773 -> 1750 Hz, duty 1 shift 0
    {90, 8100, R80,
     "81 d8 fb 01 2e 08 24 03 86 0e ce 83 ff c8 04 ce 04 "
     "86 02 24 83 ff d8 f4 24 05 86 0d fb 83 ff 98 00 fb 00"},
    // N: 20 -> 20 frames, centroid 1990 -> 1925 Hz, duty 1 shift 0
    {91, 3360, C0, "81 88 02 01 14 0f f5 00"},
    // N: 6 -> 6 frames, centroid 2681 -> 2189 Hz, duty 1 shift -1
    {92, 1320, C0, "81 38 09 01 06 0e d9 00"},
    // N: 31 -> 31 frames, centroid 2065 -> 2054 Hz, duty 1 shift -2
    {93, 5640, R80,
     "81 88 00 01 1f 0e ed 04 86 09 13 83 ff 88 fc 13 04 "
     "86 0e f3 83 ff 78 04 f3 0b 86 05 fc 83 ff a8 01 fc 00"},
    // N: 3 -> 3 frames, centroid 3195 -> 1928 Hz, duty 1 shift 2
    {94, 490, C0, "81 28 00 01 03 0e 9f 00"},
    // N: 12 -> 12 frames, centroid 3098 -> 2628 Hz, duty 1 shift -2
    {95, 2026, C0, "81 08 00 01 0c 0a fd 00"},
    // N: 2 -> 2 frames, centroid 2013 -> 1871 Hz, duty 1 shift -2
    {96, 232, C0, "81 88 f0 01 02 05 d5 00"},
    // TN: 82 -> 82 frames, centroid 610 -> 610 Hz, duty 1 shift 1
    {97, 14712, C0, "81 f8 00 01 52 02 00 80 32 50 00 00"},
    // N: 26 -> 26 frames, centroid 3187 -> 2061 Hz, duty 1 shift 2
    {98, 4472, C0, "81 28 06 01 1a 0a fa 00"},
    // N: 31 -> 31 frames, centroid 2081 -> 2067 Hz, duty 1 shift -1
    {99, 5296, R80,
     "81 78 05 01 1f 03 1d 03 86 08 f0 83 ff "
     "88 00 f0 03 86 05 fd 83 ff 88 00 fd 00"},
    // N: 16 -> 16 frames, centroid 2135 -> 2136 Hz, duty 1 shift -2
    {100, 2724, R80,
     "81 88 00 01 10 08 f5 05 86 05 01 83 ff "
     "88 fd 01 05 86 05 f4 83 ff 78 03 f4 00"},
    // N: 5 -> 5 frames, centroid 1424 -> 1505 Hz, duty 1 shift -1
    {101, 730, C0, "81 98 14 01 05 0c d6 00"},
    // fixed design
    {102, 9844, C0, "81 a0 00 01 5f 03 ff 00"},
    // N: 28 -> 27 frames, centroid 2774 -> 2360 Hz, duty 1 shift -2
    {103, 4848, R80,
     "81 08 20 01 1c 03 36 03 86 0d dc 83 ff "
     "68 03 dc 05 86 02 02 83 ff 78 fc 02 00"},
    // TN: 134 -> 134 frames, centroid 484 -> 479 Hz, duty 1 shift 2
    {104, 23896, C0, "81 f8 00 01 86 01 00 80 17 86 00 00"},
    // fixed design
    {105, 41506, R80, "80 26 82 ff 82 1c 87 ff b3 03 02 28 85 00 00 84 00 2d 85 01 fd 84 02 00"},
    // N: 68 -> 68 frames, centroid 2156 -> 2099 Hz, duty 1 shift 0
    {106, 11880, C0, "81 98 00 01 44 0d 00 00"},
    // N: 99 -> 99 frames, centroid 2797 -> 2200 Hz, duty 1 shift -2
    {107, 20934, R80,
     "81 78 00 01 63 0f ee 0b 86 02 16 83 ff 78 f4 "
     "16 09 86 0f ed 83 ff 08 00 ed 0b 86 01 00 00"},
    // N: 29 -> 29 frames, centroid 2499 -> 2361 Hz, duty 1 shift -2
    {108, 5094, R80,
     "81 68 eb 01 1d 02 1f 03 86 08 03 83 ff 28 14 03 04 "
     "86 09 eb 83 ff 78 e6 eb 03 86 05 fd 83 ff 28 00 fd 00"},
    // fixed design
    {109, 5278, R80, "80 31 07 ea 08 80 34 07 ec 08 80 39 0a ee 00"},
    // N: 126 -> 126 frames, centroid 766 -> 739 Hz, duty 1 shift 2
    {110, 22698, C0, "81 f8 00 01 7e 07 ff 00"},
    // N: 95 -> 95 frames, centroid 2270 -> 1875 Hz, duty 1 shift -2
    {111, 17500, R80,
     "81 08 04 01 5f 0b fc 21 86 01 12 83 ff 98 05 12 06 "
     "86 08 e5 83 ff b8 0a e5 03 86 03 00 83 ff d8 ff 00 00"},
    // PN: 20 -> 20 frames, centroid 1704 -> 1788 Hz, duty 2 shift -1
    {112, 3472, R80,
     "81 98 00 01 14 01 0c 82 1e 14 e2 b1 02 13 06 86 06 f3 83 ff 98 f3 f3 87 09 ec 85 fb "
     "ec 06 86 01 0f 83 ff 48 14 0f 87 01 18 85 00 18 04 86 05 f2 83 ff 98 00 f2 87 07 ea 00"},
    // N: 15 -> 15 frames, centroid 1708 -> 1709 Hz, duty 1 shift 0
    {113, 2532, R80,
     "81 a8 fc 01 0f 05 12 04 86 09 e7 83 ff "
     "98 04 e7 04 86 03 fb 83 ff a8 08 fb 00"},
    // P: 38 -> 38 frames, centroid 1569 -> 1427 Hz, duty 1 shift -2
    {114, 6538, R80,
     "82 25 26 f7 71 02 fd 03 87 02 0a 85 30 0a 03 87 04 f5 85 00 "
     "f5 04 87 01 27 03 87 08 03 85 ea 03 0a 87 0a f6 85 02 f6 00"},
    // P: 56 -> 56 frames, centroid 1509 -> 1431 Hz, duty 1 shift -2
    {115, 9682, R80,
     "82 23 38 f9 71 02 22 04 87 0a ee 85 30 ee 03 87 07 fa 85 00 fa "
     "0c 87 03 10 85 d0 10 09 87 0b ec 85 19 ec 07 87 03 ff 85 f3 ff 00"},
    // N: 50 -> 50 frames, centroid 1891 -> 1999 Hz, duty 1 shift -1
    {116, 9264, R80,
     "81 a8 fa 01 32 02 29 05 86 0f f2 83 ff 88 00 f2 0b "
     "86 05 08 83 ff 88 03 08 09 86 09 fb 83 ff a8 ff fb 00"},
    // PN: 28 -> 28 frames, centroid 2420 -> 1796 Hz, duty 1 shift -2
    {117, 4886, R80,
     "81 68 01 01 1c 05 01 82 1b 1c 00 71 04 01 0a 86 06 fe 83 ff 78 00 fe 87 05 fe 85 14 fe 08 "
     "86 05 f2 83 ff 78 04 f2 87 04 f4 85 00 f4 04 86 01 fe 83 ff 88 03 fe 87 01 fe 85 d6 fe 00"},
    // N: 9 -> 9 frames, centroid 778 -> 777 Hz, duty 1 shift 1
    {119, 1514, C0, "81 f8 00 01 09 0f e6 00"},
    // N: 6 -> 6 frames, centroid 2606 -> 1881 Hz, duty 1 shift -2
    {120, 1084, C0, "81 78 e6 01 06 0c c8 00"},
    // N: 11 -> 11 frames, centroid 2059 -> 1813 Hz, duty 1 shift -2
    {121, 2282, C0, "81 88 02 01 0b 0d e7 00"},
    // TN: 30 -> 30 frames, centroid 1305 -> 1179 Hz, duty 1 shift -2
    {122, 5240, R80,
     "81 c8 fc 01 1e 05 0d 80 24 1d 00 04 86 09 e7 83 ff b8 f0 e7 03 "
     "86 04 fa 83 ff 88 00 fa 84 d0 04 86 03 ff 83 ff 88 00 ff 84 03 00"},
    // N: 98 -> 98 frames, centroid 1638 -> 1667 Hz, duty 1 shift -1
    {123, 17198, C0, "81 a8 00 01 62 0b ff 00"},
    // N: 10 -> 10 frames, centroid 2263 -> 1888 Hz, duty 1 shift -2
    {124, 1742, C0, "81 78 06 01 0a 09 ee 00"},
    // N: 151 -> 151 frames, centroid 1089 -> 1044 Hz, duty 1 shift 1
    {132, 26414, C0, "81 e8 00 01 97 0c ff 00"},
    // P: 52 -> 52 frames, centroid 1647 -> 1713 Hz, duty 2 shift -2
    {136, 9340, R80,
     "82 2f 34 f9 b1 03 02 13 87 05 05 85 1d 05 "
     "04 87 06 fc 85 e9 fc 04 87 05 fe 85 00 fe 00"},
    // N: 116 -> 116 frames, centroid 1820 -> 1694 Hz, duty 1 shift 0
    {139, 20314, C0, "81 a8 00 01 74 07 00 00"},
    // N: 50 -> 43 frames, centroid 1498 -> 1479 Hz, duty 1 shift 0
    {140, 17432, R80,
     "81 a8 0a 01 2b 0c 07 03 86 0d f7 83 ff c8 05 f7 03 "
     "86 0c e1 83 ff d8 f0 e1 04 86 04 ff 83 ff 98 00 ff 00"},
    // P: 58 -> 57 frames, centroid 2642 -> 2165 Hz, duty 1 shift -2
    {141, 10556, R80,
     "82 48 39 07 71 06 ff 06 87 05 01 85 ff 01 "
     "16 87 06 05 85 0a 05 07 87 08 fb 85 ff fb 00"},
    // N: 90 -> 90 frames, centroid 2536 -> 2269 Hz, duty 1 shift -2
    {142, 16328, R80,
     "81 88 f5 01 5a 0c 05 07 86 0e f2 83 ff 38 fd f2 05 "
     "86 0a fd 83 ff 28 03 fd 1d 86 04 ff 83 ff 88 00 ff 00"},

};

}  // namespace

std::span<const PatchRow> PatchRows() { return kRows; }

}  // namespace polycart::sfx
