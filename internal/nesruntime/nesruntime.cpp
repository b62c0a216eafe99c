/*
 * Gathers the six runtime banks into one record, from the files compiled into the program or from
 * a directory, and derives a short name from their bytes. Embedded and Load differ only in the
 * reader they hand to readSet, which asks for the names in a fixed order and stops at the first
 * failure. Both readers check the length first, so a returned record holds six full banks.
 */
#include "nesruntime/nesruntime.h"

#include <openssl/evp.h>

#include <cstring>
#include <functional>

#include "nesruntime/embedded_files.h"
#include "result/file.h"
#include "result/text.h"

namespace polycart::nesruntime {

namespace {

// Every later bank's place in the ROM assumes 8 KB per bank, so a file of
// another length would shift the whole image.
Status checkSize(const std::string& what, const Bytes& b) {
  if (b.size() != kBankSize)
    return Errorf("%s is %zu bytes, want %zu", what.c_str(), b.size(), kBankSize);
  return Ok();
}

// Fills the record from files read in the order util, fixed, upload0-3.
Result<RuntimeBanks> readSet(const std::function<Result<Bytes>(const std::string&)>& read) {
  RuntimeBanks rb;
  // Slot order must match the names chosen in the loop: i = 3 reads upload1.bin into Upload[1].
  std::array<Bytes*, 6> slots = {&rb.Util,      &rb.Fixed,     &rb.Upload[0],
                                 &rb.Upload[1], &rb.Upload[2], &rb.Upload[3]};
  for (size_t i = 0; i < slots.size(); i++) {
    std::string name = i == 0 ? "util.bin" : i == 1 ? "fixed.bin" : Sprintf("upload%zu.bin", i - 2);
    auto b = read(name);
    if (!b.ok()) return b.error();
    *slots[i] = std::move(*b);
  }
  return rb;
}

}  // namespace

Result<RuntimeBanks> Embedded() {
  return readSet([](const std::string& name) -> Result<Bytes> {
    // The set carries no count, so the entry with a null name ends the search.
    for (const EmbeddedFile* f = kEmbeddedFiles; f->name != nullptr; f++) {
      if (name == f->name) {
        Bytes b(f->data, f->data + f->size);
        POLYCART_RETURN_IF_ERROR(checkSize("built-in " + name, b));
        return b;
      }
    }
    return Errorf("open %s: file does not exist (runtime/%s was missing when polycart was built)",
                  name.c_str(), name.c_str());
  });
}

Result<RuntimeBanks> Load(const std::string& dir) {
  return readSet([&](const std::string& name) -> Result<Bytes> {
    std::string path = JoinPath(dir, name);
    auto b = ReadFile(path);
    if (!b.ok()) return b.error();
    POLYCART_RETURN_IF_ERROR(checkSize(path, *b));
    return b;
  });
}

std::string Identity(const RuntimeBanks& banks) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  // No lengths or separators are hashed, so the order of the banks alone tells a swapped pair
  // apart.
  for (const Bytes* b : {&banks.Util, &banks.Fixed, &banks.Upload[0], &banks.Upload[1],
                         &banks.Upload[2], &banks.Upload[3]})
    EVP_DigestUpdate(ctx, b->data(), b->size());
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, d, &len);
  EVP_MD_CTX_free(ctx);
  std::string hex;
  // Six digest bytes at two digits each give the 12 characters; %02x keeps leading zeros.
  for (int i = 0; i < 6; i++) hex += Sprintf("%02x", d[i]);
  return hex;
}

}  // namespace polycart::nesruntime
