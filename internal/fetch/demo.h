// fetch-demo: the 1991 DOS demo of the game, downloaded as a zip archive and
// unpacked into a data directory.
#ifndef POLYCART_FETCH_DEMO_H_
#define POLYCART_FETCH_DEMO_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "result/result.h"
#include "result/text.h"

namespace polycart::fetch {

/// Where the demo archive is downloaded from unless --url says otherwise.
inline constexpr const char* kDemoURL =
    "https://archive.org/download/msdos_OOTWDEMO_shareware/OOTWDEMO.zip";

/// The time limit of the whole download.
inline constexpr std::chrono::milliseconds kDownloadTimeout{60000};

/// The largest archive downloaded; the demo's is about 1.5 MB.
inline constexpr size_t kMaxDownload = 64 << 20;

/// Downloads the demo archive from url ("" means kDemoURL) and extracts it
/// into outDir ("" means "data"); with a strings path, the demo's strings
/// are merged into that file.
Status FetchDemo(const std::string& outDir, const std::string& stringsPath, const std::string& url,
                 const Logf& logf, std::chrono::milliseconds timeout = kDownloadTimeout);

/// Writes the data files of a demo archive held in memory to outDir (by
/// their upper-cased base names) and, with a strings path, the strings of
/// its OOTWDEMO.EXE.
Status ExtractDemoZip(std::span<const uint8_t> archive, const std::string& outDir,
                      const std::string& stringsPath, const Logf& logf);

}  // namespace polycart::fetch

#endif  // POLYCART_FETCH_DEMO_H_
