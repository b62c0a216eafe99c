// fetch-full: the Amiga data files of the Steam edition, taken from its
// floppy disk images and checked resource by resource.
#ifndef POLYCART_FETCH_AMIGA_H_
#define POLYCART_FETCH_AMIGA_H_

#include <cstdint>
#include <span>
#include <string>

#include "fetch/steam.h"
#include "result/result.h"
#include "result/text.h"

namespace polycart::fetch {

/// A copy of the resource directory table inside the Amiga program
/// "another", its terminating entry included.
Result<Bytes> FindMemlist(std::span<const uint8_t> exe);

/// Reads the disk images in srcDir and writes MEMLIST.BIN and the bank files
/// to outDir; with a strings path, also merges the game's strings into it.
Status ExtractAmiga(const std::string& srcDir, const std::string& outDir,
                    const std::string& stringsPath, const Logf& logf);

/// The fetch-full command: extracts from srcDir, or from the Steam
/// installation found with env when srcDir is empty. outDir "" means
/// "data-full".
Status FetchFull(const std::string& outDir, const std::string& srcDir,
                 const std::string& stringsPath, const Logf& logf, const SteamEnv& env);
Status FetchFull(const std::string& outDir, const std::string& srcDir,
                 const std::string& stringsPath, const Logf& logf);

}  // namespace polycart::fetch

#endif  // POLYCART_FETCH_AMIGA_H_
