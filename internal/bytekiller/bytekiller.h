// ByteKiller: the packer of the game's resources. A stream is read from its
// end towards its start and unpacks into a buffer of the size it announces,
// written from the last byte backwards, under a running XOR check.
#ifndef POLYCART_BYTEKILLER_BYTEKILLER_H_
#define POLYCART_BYTEKILLER_BYTEKILLER_H_

#include <cstdint>
#include <optional>
#include <span>

#include "result/result.h"

namespace polycart::bytekiller {

/// The decoder's state for one stream.
class Decompressor {
 public:
  /// What Run produced: the output, whether the running check ended at 0,
  /// and the error recorded while decoding (if any).
  struct Outcome {
    Bytes out;
    bool checkOk = false;
    std::optional<Error> err;
  };

  /// Sets the state up from the stream's last three words (size, check word,
  /// first bit word). The input is not copied and must outlive the state.
  static Result<Decompressor> New(std::span<const uint8_t> input);

  /// Decodes until the announced size is produced or the stream turns out
  /// to be bad; moves the output into the outcome.
  Outcome Run();

 private:
  explicit Decompressor(std::span<const uint8_t> input) : data(input) {}

  /// The word at srcPos (moving srcPos down by 4 in every case); false when
  /// it lies outside the input.
  bool fetch(uint32_t* word);
  int nextBit();
  uint32_t getBits(int n);
  void copyLiteral(int n, int add);
  void copyReference(int n, int64_t count);

  std::span<const uint8_t> data;
  int64_t srcPos = 0;
  int64_t size = 0;
  Bytes dst;
  int64_t dstPos = 0;
  uint32_t crc = 0;
  uint32_t bits = 0;
  std::optional<Error> err;
};

/// Unpacks one whole stream: the output of exactly the announced length, or
/// "ByteKiller stream is truncated" / "ByteKiller decompression CRC
/// mismatch!" (or a corrupt-reference error).
Result<Bytes> Decompress(std::span<const uint8_t> input);

}  // namespace polycart::bytekiller

#endif  // POLYCART_BYTEKILLER_BYTEKILLER_H_
