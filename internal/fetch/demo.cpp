#include "fetch/demo.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "fetch/http.h"
#include "fetch/names.h"
#include "fetch/strings.h"
#include "result/file.h"

namespace polycart::fetch {

namespace {

// A download failure with the advice to copy the files by hand.
Error withCopyHint(const std::string& message, const std::string& outDir) {
  return Error(message +
               "\nCopy MEMLIST.BIN, BANK01/02/05/06/0D and DEMO3.JOY from your own copy of the "
               "demo into " +
               outDir + " instead");
}

// The last element of an archive path, with backslashes read as slashes.
std::string baseName(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) return ".";
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The demo's data files: nothing else is written, so an archive cannot
// fill the output folder with files of its own choosing.
bool isDataFile(const std::string& lower) {
  for (const char* n :
       {"memlist.bin", "demo3.joy", "bank01", "bank02", "bank05", "bank06", "bank0d"})
    if (lower == n) return true;
  return false;
}

struct zipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

// The demo's files are all well below these (about 1.3 MB together); a
// larger entry, or entries larger together, are a damaged or hostile
// archive (a compression bomb) and are not unpacked into memory.
constexpr size_t kMaxEntry = 64 << 20;
constexpr size_t kMaxTotal = 64 << 20;

// The whole content of entry i; *total counts the bytes of all the entries
// read so far, and the limits are checked against the size the archive
// states before reading and against what really comes while reading.
Result<Bytes> readEntry(zip_t* za, zip_uint64_t i, const std::string& name, size_t* total) {
  auto tooMuch = [&](size_t entry) -> std::optional<Error> {
    if (entry > kMaxEntry)
      return Errorf("zip entry %s is larger than %zu bytes", Quote(name).c_str(), kMaxEntry);
    if (*total + entry > kMaxTotal)
      return Errorf("the archive's files are larger than %zu bytes together", kMaxTotal);
    return std::nullopt;
  };
  zip_stat_t st;
  if (zip_stat_index(za, i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
    if (auto e = tooMuch(st.size > kMaxEntry ? kMaxEntry + 1 : static_cast<size_t>(st.size)))
      return *e;
  }
  zip_file_t* f = zip_fopen_index(za, i, 0);
  if (!f) return Error(zip_strerror(za));
  Bytes data;
  uint8_t buf[65536];
  for (;;) {
    zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      Error err(zip_file_strerror(f));
      zip_fclose(f);
      return err;
    }
    if (n == 0) break;
    if (auto e = tooMuch(data.size() + static_cast<size_t>(n))) {
      zip_fclose(f);
      return *e;
    }
    data.insert(data.end(), buf, buf + n);
  }
  *total += data.size();
  if (int rc = zip_fclose(f); rc != 0) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, rc);
    Error err(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return err;
  }
  return data;
}

Result<std::unique_ptr<zip_t, zipCloser>> openZip(std::span<const uint8_t> archive) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &ze);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
  if (!za) {
    if (src) zip_source_free(src);
    Error err = Error::wrap("open demo zip", Error(zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return err;
  }
  zip_error_fini(&ze);
  return std::unique_ptr<zip_t, zipCloser>(za);
}

}  // namespace

Status ExtractDemoZip(std::span<const uint8_t> archive, const std::string& outDir,
                      const std::string& stringsPath, const Logf& logf) {
  auto za = openZip(archive);
  if (!za.ok()) return za.error();
  POLYCART_RETURN_IF_ERROR(MakeDirs(outDir));

  int written = 0;
  size_t total = 0;
  bool memlist = false;
  std::optional<Bytes> exe;
  zip_int64_t count = zip_get_num_entries(za->get(), 0);
  for (zip_int64_t i = 0; i < count; i++) {
    const char* raw = zip_get_name(za->get(), static_cast<zip_uint64_t>(i), 0);
    if (!raw) continue;
    std::string path(raw);
    if (!path.empty() && path.back() == '/') continue;  // a directory entry
    std::string base = baseName(path);
    if (base.empty() || base == ".") continue;
    std::string lower = LowerName(base);
    bool data = isDataFile(lower);
    if (!data && lower != "ootwdemo.exe") continue;
    auto bytes = readEntry(za->get(), static_cast<zip_uint64_t>(i), path, &total);
    if (!bytes.ok()) return bytes.error();
    if (!data) {
      exe = std::move(*bytes);
      continue;
    }
    std::string name = UpperName(base);
    if (!IsPlainName(name)) {
      return Errorf("refusing to write %s: not a plain file name", Quote(name).c_str());
    }
    POLYCART_RETURN_IF_ERROR(WriteFileAtomic(JoinPath(outDir, name), *bytes));
    written++;
    memlist = memlist || name == "MEMLIST.BIN";
    logf(Sprintf("    -> %s (%zu bytes)", name.c_str(), bytes->size()));
  }
  if (!memlist) return Errorf("the archive had no MEMLIST.BIN");

  if (!stringsPath.empty()) {
    if (!exe) return Errorf("the archive had no OOTWDEMO.EXE for string extraction");
    auto strings = ExtractDOSDemoStrings(*exe);
    if (!strings.ok()) return Error::wrap("extract demo strings", strings.error());
    auto counts = WriteStringsJSON(stringsPath, *strings, true);
    if (!counts.ok()) return counts.error();
    logf(Sprintf("    -> %s (%d demo strings extracted, %d total)", stringsPath.c_str(),
                 counts->Given, counts->Written));
  }
  logf(Sprintf("[SUCCESS] %d files in %s \u2014 now run: make", written, outDir.c_str()));
  return Ok();
}

Status FetchDemo(const std::string& outDir, const std::string& stringsPath, const std::string& url,
                 const Logf& logf, std::chrono::milliseconds timeout) {
  std::string out = outDir.empty() ? "data" : outDir;
  std::string from = url.empty() ? kDemoURL : url;
  logf("[+] Downloading the 1991 Another World DOS demo");
  logf("    " + from);
  HttpAnswer answer = HttpGet(from, "Mozilla/5.0 polycart", timeout, kMaxDownload);
  if (!answer.Answered) {
    return withCopyHint("download failed: " + answer.Err.value_or("no answer"), out);
  }
  if (answer.Code != 200) return withCopyHint("download failed: HTTP " + answer.Status, out);
  if (answer.Err) return Error::wrap("download failed", Error(*answer.Err));
  logf(Sprintf("[+] Downloaded %zu bytes, extracting...", answer.Body.size()));
  return ExtractDemoZip(answer.Body, out, stringsPath, logf);
}

}  // namespace polycart::fetch
