// The effect scripts of the game's sounds. Each was made from the sound's
// analysis (active length, loudness envelope, pitch contour, noisiness) by
// sfxtool and tuned by rendering it through the APU model beside the
// original, to within 20% of its active length and 25% of its spectral
// centroid, with an envelope that follows the original's. The note above
// each row gives the voices (P pulse, T triangle, N noise), the active
// frames of the original and of the rendered script, their spectral
// centroids, the correlation of their loudness envelopes and the mean
// distance of their loudness contours. Rows marked "fixed design" are kept
// as first made; pairs of resources holding the same sound share one
// script. The list is the output of "sfxtool tune DATA" on the full game
// data.
#include "sfx/patch_table.h"

namespace polycart::sfx {
namespace {

constexpr uint8_t C0 = 0xC0;   // runs at once, no waits
constexpr uint8_t R80 = 0x80;  // the running script, with waits

const PatchRow kRows[] = {
    // fixed design; PT: 152 -> 61 frames, centroid 410 -> 638 Hz, envelope -0.15, loudness 17.4 dB
    {3, 27128, C0, "80 20 3c 00 82 18 3c 00 b3 05 ff 00"},
    // fixed design; P: 20 -> 13 frames, centroid 1531 -> 1524 Hz, envelope 0.82, loudness 8.1 dB
    {5, 3834, R80, "82 3b 0e 00 b1 0a fc 05 85 00 f2 00"},
    // fixed design; N: 56 -> 34 frames, centroid 1629 -> 1592 Hz, envelope -0.93, loudness 14.2 dB
    {8, 9844, C0, "81 a0 00 01 5f 03 ff 00"},
    // P: 62 -> 62 frames, centroid 1659 -> 1800 Hz, envelope 0.97, loudness 0.6 dB
    {9, 11190, R80,
     "82 38 3e 00 f7 04 06 0d 85 ef 11 03 85 00 "
     "fe 04 87 0c 04 14 07 87 0d 02 08 87 0d ec 00"},
    // fixed design; TN: 56 -> 40 frames, centroid 1906 -> 1352 Hz, envelope 0.70, loudness 6.0 dB
    {10, 11188, R80,
     "80 24 20 0e 81 40 08 01 36 0e fc 05 83 "
     "ff b0 01 fd 0e 86 07 fc 83 ff d0 01 fc 00"},
    // P: 6 -> 6 frames, centroid 1802 -> 1773 Hz, envelope 0.98, loudness 0.0 dB
    {11, 1062, C0, "82 3a 06 fd b1 0f 10 00"},
    // N: 34 -> 34 frames, centroid 2827 -> 2445 Hz, envelope 0.97, loudness 0.5 dB
    {12, 6226, R80, "81 38 00 81 22 02 28 05 86 0e 00 07 11 86 0e d5 00"},
    // PN: 8 -> 8 frames, centroid 1380 -> 1380 Hz, envelope 0.90, loudness 1.5 dB
    {13, 1428, C0, "81 d8 06 01 09 0e e9 82 4e 06 00 77 06 f4 00"},
    // TN: 30 -> 33 frames, centroid 689 -> 841 Hz, envelope 0.82, loudness 3.7 dB
    {14, 5104, R80,
     "81 e8 02 01 22 01 0b 80 2a 18 00 08 83 ff f8 fb f1 03 "
     "83 ff e8 05 43 03 83 ff f8 fe 11 07 03 03 86 07 f3 00"},
    // TN: 12 -> 12 frames, centroid 685 -> 830 Hz, envelope 0.82, loudness 1.7 dB
    {15, 1950, C0, "81 f8 fd 01 0c 07 fb 80 1a 07 10 00"},
    // N: 127 -> 127 frames, centroid 1329 -> 1370 Hz, envelope 0.83, loudness 1.5 dB
    {16, 22178, C0, "81 c8 00 81 7f 03 04 00"},
    // N: 5 -> 5 frames, centroid 2178 -> 1999 Hz, envelope 0.86, loudness 0.6 dB
    {44, 882, C0, "81 98 00 01 04 0b 00 00"},
    // PN: 42 -> 42 frames, centroid 2182 -> 1899 Hz, envelope 0.95, loudness 1.0 dB
    {45, 7684, R80,
     "81 a8 00 01 2a 03 16 82 1d 24 00 b1 03 20 02 86 08 f4 83 ff 88 "
     "f4 fc 85 26 e5 06 86 03 00 83 ff 48 00 00 87 04 00 85 00 00 00"},
    // PN: 64 -> 64 frames, centroid 1297 -> 1296 Hz, envelope 0.92, loudness 1.5 dB
    {48, 13374, R80,
     "81 b8 00 01 40 01 05 82 1a 40 0d 73 05 "
     "05 17 86 09 fc 87 0a fd 22 86 01 02 00"},
    // fixed design; T: 28 -> 24 frames, centroid 476 -> 861 Hz, envelope 0.20, loudness 10.2 dB
    {49, 5278, R80, "80 31 07 ea 08 80 34 07 ec 08 80 39 0a ee 00"},
    // TN: 23 -> 23 frames, centroid 491 -> 594 Hz, envelope 0.80, loudness 11.1 dB
    {50, 6246, R80, "81 f8 fe 81 14 01 27 80 33 17 fc 07 86 00 ed 84 0f 07 84 03 00"},
    // N: 4 -> 4 frames, centroid 2330 -> 2316 Hz, envelope 0.98, loudness 0.8 dB
    {51, 614, C0, "81 38 fb 01 04 0c da 00"},
    // PN: 3 -> 3 frames, centroid 1943 -> 1944 Hz, envelope 0.81, loudness 2.4 dB
    {53, 424, C0, "81 98 00 01 02 0b 00 82 50 03 00 31 09 00 00"},
    // N: 47 -> 47 frames, centroid 1044 -> 1068 Hz, envelope 0.93, loudness 1.3 dB
    {54, 8172, R80, "81 c8 09 01 2f 07 01 09 83 ff e8 08 f7 06 83 ff e8 01 ff 00"},
    // N: 20 -> 20 frames, centroid 2102 -> 2112 Hz, envelope 0.97, loudness 0.6 dB
    {57, 3626, R80, "81 88 03 01 15 0f d8 04 83 ff 58 03 17 04 83 ff 88 f9 f8 00"},
    // TN: 5 -> 5 frames, centroid 539 -> 653 Hz, envelope 0.82, loudness 7.2 dB
    {58, 870, C0, "81 f8 08 01 01 0d e7 80 2e 04 00 00"},
    // PN: 29 -> 29 frames, centroid 1564 -> 1564 Hz, envelope 0.68, loudness 4.4 dB
    {60, 5010, C0, "81 b8 0a 01 1e 0e e9 82 41 1d 00 35 06 fe 00"},
    // N: 10 -> 10 frames, centroid 2044 -> 2033 Hz, envelope 0.91, loudness 1.9 dB
    {61, 1760, R80, "81 88 f4 01 0a 0f d3 04 86 01 18 00"},
    // N: 44 -> 44 frames, centroid 920 -> 1078 Hz, envelope 0.91, loudness 2.0 dB
    {62, 8622, R80, "81 c8 05 01 2b 02 10 0a 83 ff e8 01 fb 0c 86 0a e0 05 86 03 00 00"},
    // PN: 8 -> 8 frames, centroid 3433 -> 2824 Hz, envelope 0.82, loudness 2.9 dB
    {63, 1274, R80, "81 38 02 81 08 0d 03 82 53 09 fe 71 04 13 04 86 0a ce 87 06 ec 00"},
    // N: 26 -> 26 frames, centroid 1374 -> 1365 Hz, envelope 0.86, loudness 1.8 dB
    {64, 4766, R80,
     "81 b8 fe 01 1a 02 07 03 03 86 0b ed 05 83 ff b8 "
     "0a 2b 07 86 0c c7 83 ff a8 12 af 03 86 02 03 00"},
    // N: 15 -> 15 frames, centroid 1344 -> 1341 Hz, envelope 0.88, loudness 2.2 dB
    {65, 2484, R80, "81 d8 02 01 0f 02 17 06 83 ff b8 fb d1 01 86 02 03 83 ff a8 f3 02 00"},
    // N: 6 -> 6 frames, centroid 2858 -> 2414 Hz, envelope 0.80, loudness 7.9 dB
    {74, 960, C0, "81 68 fe 81 06 0b 1b 00"},
    // N: 29 -> 29 frames, centroid 2499 -> 2253 Hz, envelope 0.94, loudness 1.2 dB
    {75, 5094, R80,
     "81 88 e7 01 1d 02 48 03 04 86 09 eb 83 ff 78 ee f3 03 83 "
     "ff 58 0c 0f 04 86 08 f4 83 ff 68 06 f4 08 83 ff 88 f2 04 00"},
    // N: 8 -> 8 frames, centroid 1132 -> 1069 Hz, envelope 0.83, loudness 2.1 dB
    {77, 1530, C0, "81 e8 fe 01 08 0f e9 00"},
    // PN: 4 -> 4 frames, centroid 870 -> 982 Hz, envelope 0.98, loudness 2.0 dB
    {78, 606, C0, "81 e8 0a 81 04 0d fa 82 22 03 00 71 05 00 00"},
    // N: 8 -> 8 frames, centroid 2150 -> 2112 Hz, envelope 0.88, loudness 2.7 dB
    {79, 1602, C0, "81 08 23 01 08 0e e6 00"},
    // N: 38 -> 38 frames, centroid 1328 -> 1325 Hz, envelope 0.99, loudness 1.0 dB
    {80, 6608, R80, "81 c8 fb 01 26 03 16 03 83 ff b8 04 fb 08 86 07 e1 03 83 ff d8 fe 00 00"},
    // N: 2 -> 2 frames, centroid 2013 -> 1977 Hz, envelope 1.00, loudness 0.1 dB
    {81, 232, C0, "81 78 f0 01 02 05 d5 00"},
    // N: 24 -> 24 frames, centroid 2059 -> 2041 Hz, envelope 0.92, loudness 1.0 dB
    {82, 4130, R80, "81 88 fb 01 19 0f fd 0c 83 ff 58 14 00 04 86 0b ee 00"},
    // TN: 126 -> 132 frames, centroid 766 -> 926 Hz, envelope 0.71, loudness 3.9 dB
    {84, 22698, C0, "81 e8 00 01 84 05 00 80 17 5e 01 00"},
    // PN: 14 -> 14 frames, centroid 2897 -> 2519 Hz, envelope 0.95, loudness 1.2 dB
    {85, 2448, C0, "81 08 00 01 0e 0c f9 82 53 0c fd 71 03 ff 00"},
    // N: 54 -> 54 frames, centroid 1007 -> 1065 Hz, envelope 0.93, loudness 1.1 dB
    {86, 11330, R80, "81 c8 0a 01 36 03 35 03 83 ff e8 00 02 0b 06 83 ff f8 00 fa 00"},
    // PN: 23 -> 23 frames, centroid 2529 -> 2351 Hz, envelope 0.99, loudness 0.7 dB
    {87, 5420, R80,
     "81 68 ff 81 17 01 60 82 51 17 00 77 06 d9 03 86 0c "
     "d7 87 05 f0 04 86 05 00 83 ff 68 f8 00 87 01 00 00"},
    // N: 9 -> 9 frames, centroid 2828 -> 2327 Hz, envelope 0.94, loudness 1.0 dB
    {88, 1460, C0, "81 28 0e 01 09 0f ea 00"},
    // fixed design; PTN: 52 -> 57 frames, centroid 929 -> 1043 Hz, envelope 0.33, loudness 6.5 dB
    {89, 9140, R80,
     "82 1e 38 00 73 08 fc 80 2a 38 00 81 b0 00 81 38 05 fe 0c 87 0b fc 86 07 "
     "fe 0c 87 08 fd 86 05 ff 0c 87 0b fb 86 07 fc 0a 85 00 f6 83 ff ff 01 f8 00"},
    // N: 46 -> 46 frames, centroid 1773 -> 1742 Hz, envelope 0.85, loudness 2.9 dB
    {90, 8100, R80,
     "81 c8 fb 81 2e 07 dc 03 86 0d ce 83 ff b8 04 d6 04 86 01 26 "
     "06 86 0e e6 83 ff 68 fa e7 07 83 ff 88 ff 14 04 86 05 fe 00"},
    // PN: 20 -> 20 frames, centroid 1990 -> 1996 Hz, envelope 0.93, loudness 2.0 dB
    {91, 3360, C0, "81 98 03 01 15 0c e6 82 50 14 00 f1 06 fd 00"},
    // PN: 6 -> 6 frames, centroid 2681 -> 2485 Hz, envelope 0.99, loudness 0.5 dB
    {92, 1320, C0, "81 38 01 01 06 0d e2 82 52 06 f8 b3 06 fc 00"},
    // N: 31 -> 31 frames, centroid 2065 -> 2059 Hz, envelope 0.94, loudness 1.0 dB
    {93, 5640, R80, "81 98 04 01 1e 0f ee 04 83 ff 98 fc 13 04 86 0e fa 00"},
    // PN: 3 -> 3 frames, centroid 3195 -> 2639 Hz, envelope 0.99, loudness 2.9 dB
    {94, 490, C0, "81 28 f8 01 03 0e f7 82 53 03 f5 f1 0a e9 00"},
    // PN: 12 -> 12 frames, centroid 3098 -> 2540 Hz, envelope 0.91, loudness 0.8 dB
    {95, 2026, C0, "81 28 00 01 0c 02 40 82 53 0b fd 71 07 20 00"},
    // same sound as 81
    {96, 232, C0, "81 78 f0 01 02 05 d5 00"},
    // PT: 82 -> 96 frames, centroid 610 -> 736 Hz, envelope 0.61, loudness 9.7 dB
    {97, 14712, C0, "82 26 5f 00 71 02 01 80 32 4d 00 00"},
    // PN: 26 -> 26 frames, centroid 3187 -> 2641 Hz, envelope 0.85, loudness 2.0 dB
    {98, 4472, C0, "81 18 04 01 1a 09 fc 82 53 1a ff b1 04 04 00"},
    // N: 31 -> 31 frames, centroid 2081 -> 2070 Hz, envelope 0.97, loudness 1.2 dB
    {99, 5296, R80, "81 68 05 01 1f 03 1b 03 83 ff 88 01 fb 17 86 01 03 00"},
    // N: 16 -> 16 frames, centroid 2135 -> 2139 Hz, envelope 0.93, loudness 1.1 dB
    {100, 2724, R80, "81 68 02 01 10 0c f9 05 86 05 01 05 86 05 f6 00"},
    // N: 5 -> 5 frames, centroid 1424 -> 1469 Hz, envelope 0.89, loudness 4.2 dB
    {101, 730, C0, "81 b8 13 81 05 0a de 00"},
    // same sound as 8
    {102, 9844, C0, "81 a0 00 01 5f 03 ff 00"},
    // PN: 28 -> 28 frames, centroid 2774 -> 2324 Hz, envelope 0.99, loudness 0.9 dB
    {103, 4848, R80,
     "81 28 0a 01 1c 03 00 82 53 11 01 71 01 16 02 86 0d dc 83 "
     "ff 68 ff da 87 05 f2 05 86 02 ff 87 01 00 0d 86 01 09 00"},
    // PT: 134 -> 139 frames, centroid 484 -> 580 Hz, envelope 0.67, loudness 3.3 dB
    {104, 23896, C0, "82 0c 8a fc 31 01 00 80 1c 85 fb 00"},
    // fixed design; PT: 211 -> 131 frames, centroid 578 -> 794 Hz, envelope 0.41, loudness 9.9 dB
    {105, 41506, R80, "80 26 82 ff 82 1c 87 ff b3 03 02 28 85 00 00 84 00 2d 85 01 fd 84 02 00"},
    // PN: 68 -> 69 frames, centroid 2156 -> 2143 Hz, envelope 0.83, loudness 0.8 dB
    {106, 11880, C0, "81 88 00 01 44 0d 00 82 51 46 f2 b3 07 00 00"},
    // PN: 99 -> 99 frames, centroid 2797 -> 2378 Hz, envelope 0.94, loudness 2.2 dB
    {107, 20934, R80,
     "81 28 fe 01 62 08 ec 82 47 64 01 33 06 f9 0b 83 ff 78 f2 1d "
     "09 86 01 e7 87 06 f8 0b 87 01 00 0d 04 86 06 ff 87 04 fd 00"},
    // same sound as 75
    {108, 5094, R80,
     "81 88 e7 01 1d 02 48 03 04 86 09 eb 83 ff 78 ee f3 03 83 "
     "ff 58 0c 0f 04 86 08 f4 83 ff 68 06 f4 08 83 ff 88 f2 04 00"},
    // same sound as 49
    {109, 5278, R80, "80 31 07 ea 08 80 34 07 ec 08 80 39 0a ee 00"},
    // same sound as 84
    {110, 22698, C0, "81 e8 00 01 84 05 00 80 17 5e 01 00"},
    // N: 95 -> 95 frames, centroid 2270 -> 2267 Hz, envelope 0.85, loudness 2.7 dB
    {111, 17500, R80, "81 48 01 01 5f 0b fb 25 86 03 01 83 ff 98 fe 01 00"},
    // PN: 20 -> 20 frames, centroid 1704 -> 1681 Hz, envelope 0.95, loudness 1.0 dB
    {112, 3472, R80,
     "81 a8 ff 01 14 01 0b 82 2a 14 1d b3 02 13 06 86 06 "
     "f3 85 f4 ec 06 83 ff 38 10 37 04 86 05 f6 87 06 eb 00"},
    // N: 15 -> 15 frames, centroid 1708 -> 1725 Hz, envelope 0.99, loudness 0.7 dB
    {113, 2532, R80, "81 b8 f8 01 0f 05 16 05 86 09 e7 83 ff 98 05 e8 04 86 03 fc 00"},
    // PN: 38 -> 38 frames, centroid 1569 -> 1587 Hz, envelope 0.90, loudness 2.1 dB
    {114, 6538, R80,
     "81 b8 fc 01 1d 01 03 82 27 26 37 b3 02 00 06 83 "
     "ff 98 01 03 85 f2 04 11 83 ff 98 02 00 85 16 fb 00"},
    // P: 56 -> 56 frames, centroid 1509 -> 1510 Hz, envelope 0.97, loudness 1.4 dB
    {115, 9682, R80,
     "82 23 38 f9 33 02 18 04 87 0c ef 85 00 ef 09 87 01 04 07 87 07 0b "
     "85 d9 0c 08 87 0b ee 85 19 ee 08 85 12 26 05 87 09 f5 0b 87 01 06 00"},
    // N: 50 -> 50 frames, centroid 1891 -> 1895 Hz, envelope 0.94, loudness 0.9 dB
    {116, 9264, R80, "81 b8 fa 01 32 03 27 06 86 0f f4 0b 83 ff 98 01 07 09 86 07 fd 00"},
    // PN: 28 -> 28 frames, centroid 2420 -> 2049 Hz, envelope 0.96, loudness 1.0 dB
    {117, 4886, R80, "81 48 01 01 15 05 01 82 1f 1b 01 b1 04 01 0a 85 f6 fd 00"},
    // TN: 9 -> 9 frames, centroid 778 -> 930 Hz, envelope 0.92, loudness 2.1 dB
    {119, 1514, C0, "81 e8 ff 01 09 0d ee 80 2f 01 00 00"},
    // PN: 6 -> 6 frames, centroid 2606 -> 2373 Hz, envelope 0.85, loudness 3.6 dB
    {120, 1084, C0, "81 28 14 01 04 0c 23 82 4f 06 00 35 01 0a 00"},
    // N: 11 -> 11 frames, centroid 2059 -> 1966 Hz, envelope 0.89, loudness 4.9 dB
    {121, 2282, C0, "81 b8 f6 01 0b 0d 10 00"},
    // PN: 30 -> 30 frames, centroid 1305 -> 1315 Hz, envelope 0.94, loudness 1.1 dB
    {122, 5240, R80,
     "81 e8 04 01 17 05 0d 82 24 1e fe 71 05 0c 04 "
     "83 ff c8 fa ed 85 14 f0 06 86 02 00 85 ff 00 00"},
    // PN: 98 -> 113 frames, centroid 1638 -> 1689 Hz, envelope 0.76, loudness 5.2 dB
    {123, 17198, C0, "81 58 00 01 7b 09 ff 82 0c 60 00 31 04 02 00"},
    // PN: 10 -> 11 frames, centroid 2263 -> 2078 Hz, envelope 0.73, loudness 4.6 dB
    {124, 1742, C0, "81 78 07 01 0a 09 f5 82 52 08 0f 31 07 01 00"},
    // TN: 151 -> 175 frames, centroid 1089 -> 1234 Hz, envelope 0.82, loudness 4.7 dB
    {132, 26414, C0, "81 c8 00 01 97 0c 00 80 1a af 09 00"},
    // P: 52 -> 53 frames, centroid 1647 -> 1649 Hz, envelope 0.81, loudness 2.6 dB
    {136, 9340, R80,
     "82 2f 38 f5 71 06 09 07 87 07 f2 85 00 ea 07 85 f8 09 05 87 06 05 85 27 "
     "05 03 85 e2 01 04 87 06 ff 85 00 ff 0c 85 06 fe 08 87 06 f7 85 e8 f3 00"},
    // N: 116 -> 116 frames, centroid 1820 -> 2208 Hz, envelope 0.75, loudness 1.7 dB
    {139, 20314, C0, "81 a8 ff 01 74 06 03 00"},
    // N: 50 -> 50 frames, centroid 1498 -> 1493 Hz, envelope 0.98, loudness 1.2 dB
    {140, 17432, R80,
     "81 a8 0c 01 32 0d 00 06 83 ff d8 eb df "
     "05 86 04 ff 83 ff 98 fe ff 25 86 02 08 00"},
    // P: 58 -> 58 frames, centroid 2642 -> 2858 Hz, envelope 0.82, loudness 1.5 dB
    {141, 10556, R80,
     "82 49 3b 00 33 03 28 05 87 0b f6 06 85 04 22 04 87 0c f7 "
     "85 fe f6 0b 87 06 38 03 87 09 fa 05 85 02 01 14 85 f3 e4 00"},
    // N: 90 -> 90 frames, centroid 2536 -> 2237 Hz, envelope 0.98, loudness 1.0 dB
    {142, 16328, R80, "81 88 f7 01 5a 0c 05 07 83 ff 58 00 fc 25 83 ff 98 00 ff 00"},
};

}  // namespace

std::span<const PatchRow> PatchRows() { return kRows; }

}  // namespace polycart::sfx
