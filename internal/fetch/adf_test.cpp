/*
 * Builds small floppy images with ADFBuilder, reads them back through ReadADF or ExtractADF, and
 * compares the files or the exact error text. The read tests keep a map of expected paths and
 * contents beside the image as it grows. The damage tests start from an image that reads well and
 * overwrite single fields at fixed block offsets, so they depend on the order in which the builder
 * hands out blocks. FindADFs is tried on one temporary folder that gains files step by step, so
 * the order of its steps matters.
 */
#include "fetch/adf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "fetch/fixtures.h"
#include "result/file.h"

namespace polycart::fetch {
namespace {

using testing::ADFBuilder;
using testing::putBE32;
using testing::TempDir;

// The term i * 7 repeats every 256 bytes, so alone it would make all 512-byte blocks equal. Adding
// i >> 9 shifts each block by one: with seed 1, block 0 starts with 1 and block 1 with 2, so
// swapped neighbours show up.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
  return b;
}

TEST(ReadADF, ReadsTreesOfBothFileSystems) {
  for (bool ffs : {false, true}) {
    SCOPED_TRACE(ffs ? "FFS" : "OFS");
    // Small extension blocks (4 pointers) make long chains in a small image.
    for (uint32_t perBlock : {uint32_t{72}, uint32_t{4}}) {
      ADFBuilder b(ffs, 901120, perBlock);
      FileMap want;
      auto add = [&](uint32_t parent, const std::string& name, const std::string& path, Bytes d) {
        // The builder must get d before the next line moves it away.
        b.File(parent, name, d);
        want[path] = std::move(d);
      };
      add(ADFBuilder::kRoot, "another", "another", pattern(5000, 1));
      // This takes 196 data blocks of 512 bytes in FFS, or 205 of 488 in OFS, so extension blocks
      // are needed even with 72 pointers each.
      add(ADFBuilder::kRoot, "BANK01", "bank01", pattern(100000, 2));  // > 72 data blocks
      add(ADFBuilder::kRoot, "Empty", "empty", {});
      // Exactly two full data blocks in either file system, so there is no partly filled last
      // block to cut.
      add(ADFBuilder::kRoot, "exact", "exact", pattern(ffs ? 1024 : 976, 3));
      // The expected path is UTF-8 and lower-cased: byte C4 becomes the pair C3 A4.
      add(ADFBuilder::kRoot, "\xC4rger", "\xC3\xA4rger", pattern(10, 4));  // Latin-1 name
      uint32_t dir = b.Dir(ADFBuilder::kRoot, "Data");
      add(dir, "Bank02", "data/bank02", pattern(700, 5));
      uint32_t deeper = b.Dir(dir, "Deeper");
      add(deeper, "x", "data/deeper/x", pattern(1, 6));
      // Many names so that hash chains form.
      for (int i = 0; i < 100; i++) {
        // With the six entries above, the root holds 106 names in 72 hash slots, so some must
        // share a slot.
        add(ADFBuilder::kRoot, "f" + std::to_string(i), "f" + std::to_string(i), pattern(30, 7));
      }
      auto got = ReadADF(b.image(), "t.adf");
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(got->size(), want.size());
      EXPECT_TRUE(*got == want);
    }
  }
}

TEST(ReadADF, PointerCountAboveTheTableIsCut) {
  ADFBuilder b(true);
  Bytes data = pattern(80 * 512, 9);
  uint32_t hdr = b.File(ADFBuilder::kRoot, "big", data);
  // The table ends at offset 24 with pointer 72. Without the cut, the next pointer would be read
  // from offset 20, outside the table; the last 8 of the 80 blocks must come from an extension
  // block instead.
  putBE32(&b.image(), ADFBuilder::at(hdr, 8), 500);
  auto got = ReadADF(b.image(), "t.adf");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_TRUE(got->at("big") == data);
}

TEST(ReadADF, OtherEntryTypesAreSkipped) {
  ADFBuilder b(false);
  uint32_t link = b.File(ADFBuilder::kRoot, "link", pattern(10, 1));
  // The reader acts only on types 2 (directory) and -3 (file), but still follows the chain link of
  // other entries.
  putBE32(&b.image(), ADFBuilder::at(link, 508), 3);  // a soft link
  b.File(ADFBuilder::kRoot, "file", pattern(10, 2));
  auto got = ReadADF(b.image(), "t.adf");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->size(), 1u);
  EXPECT_EQ(got->count("file"), 1u);
}

TEST(ReadADF, ImageSizeAndSignature) {
  ADFBuilder exact(false);
  EXPECT_TRUE(ReadADF(exact.image(), "t.adf").ok());
  // One byte below the minimum with the signature intact, so only the size can cause the refusal.
  Bytes shortImage(exact.image().begin(), exact.image().end() - 1);
  EXPECT_EQ(ReadADF(shortImage, "t.adf").error().message(),
            "t.adf is not an Amiga DOS floppy image");
  Bytes notDos = exact.image();
  notDos[2] = 'X';
  EXPECT_EQ(ReadADF(notDos, "t.adf").error().message(), "t.adf is not an Amiga DOS floppy image");
}

// Images spoiled in one place, each with the message it must give. The
// image holds directory "data" (block 2) with file "f" (header block 3, OFS
// data blocks 4 to 8).
TEST(ReadADF, DamagedImages) {
  using Image = ADFBuilder&;
  auto put = [](Image b, uint32_t block, size_t field, uint32_t v) {
    putBE32(&b.image(), ADFBuilder::at(block, field), v);
  };
  // Changes the name in place and leaves the entry in its old hash slot. The reader walks all
  // slots and never looks a name up by hash, so it still reaches the entry.
  auto rename = [](Image b, uint32_t block, const std::string& name) {
    b.image()[ADFBuilder::at(block, 432)] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(),
              b.image().begin() + static_cast<std::ptrdiff_t>(ADFBuilder::at(block, 433)));
  };
  const uint32_t dir = 2, file = 3;
  struct Case {
    const char* name;
    std::function<void(Image)> spoil;
    const char* want;
  };
  // Numeric limits are passed by just one: blocks run from 0 to 1759, names to 79 bytes, OFS data
  // to 488 and the file size to 901120.
  std::vector<Case> cases = {
      {"block beyond the image", [&](Image b) { put(b, file, 308, 1760); },
       "ADF block 1760 out of range"},
      {"name too long", [&](Image b) { b.image()[ADFBuilder::at(file, 432)] = 80; },
       "ADF name length 80 out of range"},
      {"OFS data too long", [&](Image b) { put(b, file + 1, 12, 489); },
       "ADF OFS data block 4 length 489 out of range"},
      {"slash in a name", [&](Image b) { rename(b, file, "../x"); },
       "ADF entry \"../x\" in block 3 has an unsafe name"},
      {"dot-dot name", [&](Image b) { rename(b, dir, ".."); },
       "ADF entry \"..\" in block 2 has an unsafe name"},
      {"backslash in a name", [&](Image b) { rename(b, file, "a\\b"); },
       "ADF entry \"a\\\\b\" in block 3 has an unsafe name"},
      {"chain loops", [&](Image b) { put(b, file, 496, file); }, "ADF block 3 is linked twice"},
      {"directory holds the root", [&](Image b) { put(b, dir, 24, 880); },
       "ADF block 880 is linked twice"},
      {"extension loops",
       [&](Image b) {
         // One pointer in the header, then data block 5 taken as an
         // extension block that names itself.
         put(b, file, 8, 1);
         // The single pointer left yields 488 of 2000 bytes, so the reader still needs the
         // extension.
         put(b, file, 504, 5);
         // A count of 0 keeps the file data in this block from being read as pointers.
         put(b, 5, 8, 0);
         put(b, 5, 504, 5);
       },
       "ADF block 5 is linked twice"},
      {"size beyond the image", [&](Image b) { put(b, file, 324, 901121); },
       "ADF file \"data/f\" size 901121 exceeds the image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ADFBuilder b(false);
    // The cases name blocks by number, so a change in the builder's allocation order must stop the
    // test here.
    ASSERT_EQ(b.Dir(ADFBuilder::kRoot, "data"), dir);
    ASSERT_EQ(b.File(dir, "f", pattern(2000, 1)), file);
    // Proves the image readable before it is spoiled, so the error below comes from the damage
    // alone.
    ASSERT_TRUE(ReadADF(b.image(), "t.adf").ok());
    c.spoil(b);
    auto got = ReadADF(b.image(), "t.adf");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.want);
  }
}

TEST(ExtractADF, ReadsTheFile) {
  TempDir dir;
  ADFBuilder b(true);
  b.File(ADFBuilder::kRoot, "another", pattern(10, 1));
  ASSERT_TRUE(WriteFileAtomic(dir / "disk.adf", b.image()).ok());
  auto got = ExtractADF(dir / "disk.adf");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->count("another"), 1u);
  EXPECT_FALSE(ExtractADF(dir / "missing.adf").ok());
}

// An image file far beyond a floppy's size, or one that is no regular file,
// is refused before it is read (a 6 GB image ended in std::bad_alloc, a
// FIFO blocked for ever).
TEST(ExtractADF, RefusesHugeImagesAndSpecialFiles) {
  TempDir dir;
  ADFBuilder b(true);
  b.File(ADFBuilder::kRoot, "another", pattern(10, 1));
  Bytes hd = b.image();
  hd.resize(2 * 901120);  // a high-density disk is still read
  ASSERT_TRUE(WriteFileAtomic(dir / "hd.adf", hd).ok());
  EXPECT_TRUE(ExtractADF(dir / "hd.adf").ok());
  ASSERT_TRUE(WriteFileAtomic(dir / "big.adf", b.image()).ok());
  // One byte over the limit of 4194304.
  std::filesystem::resize_file(dir / "big.adf", (4 << 20) + 1);
  // Opening a FIFO that has no writer blocks, so losing the file type check would hang this test,
  // not fail it.
  ASSERT_EQ(::mkfifo((dir / "fifo.adf").c_str(), 0644), 0);
  EXPECT_EQ(ExtractADF(dir / "big.adf").error().message(),
            "read " + (dir / "big.adf") + ": larger than 4194304 bytes");
  EXPECT_EQ(ExtractADF(dir / "fifo.adf").error().message(),
            "read " + (dir / "fifo.adf") + ": not a regular file");
}

TEST(FindADFs, LooksInTheFolderThenInBonus) {
  TempDir dir;
  auto touch = [&](const std::string& p) {
    ASSERT_TRUE(WriteFileAtomic(dir / p, std::string("x")).ok());
  };
  // The name ends in .adf, so only the directory check keeps it out.
  ASSERT_TRUE(MakeDirs(dir / "top/dir.adf").ok());  // a directory does not count
  touch("top/readme.txt");
  EXPECT_EQ(FindADFs(dir / "top").error().message(),
            "no .adf files found in " + (dir / "top") + " (or Bonus/rom Amiga/)");

  ASSERT_TRUE(MakeDirs(dir / "top/Bonus/rom Amiga").ok());
  touch("top/Bonus/rom Amiga/Disk2.ADF");
  touch("top/Bonus/rom Amiga/disk1.adf");
  auto bonus = FindADFs(dir / "top");
  ASSERT_TRUE(bonus.ok()) << bonus.error().message();
  // Suffixes match in any case, but paths keep their spelling and sort by byte, so "D" comes
  // before "d".
  EXPECT_EQ(*bonus, (std::vector<std::string>{dir / "top/Bonus/rom Amiga/Disk2.ADF",
                                              dir / "top/Bonus/rom Amiga/disk1.adf"}));

  touch("top/b.adf");
  touch("top/a.Adf");
  auto top = FindADFs(dir / "top");
  ASSERT_TRUE(top.ok());
  // Images in the folder itself end the search, so the two in Bonus no longer appear.
  EXPECT_EQ(*top, (std::vector<std::string>{dir / "top/a.Adf", dir / "top/b.adf"}));
}

}  // namespace
}  // namespace polycart::fetch
