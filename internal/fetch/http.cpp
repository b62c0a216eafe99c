/*
 * Runs one blocking GET through libcurl and gathers what its callbacks see into an HttpAnswer.
 * Both callbacks share a transfer record: onHeader resets it at each status line, then notes the
 * redirect target and announced length, and onBody uses the current code and length to decide
 * whether to keep a block. Once curl returns, HttpGet turns a size refusal or a curl error into
 * Err.
 */
#include "fetch/http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "result/text.h"

namespace polycart::fetch {

namespace {

// Reasons for answers that carry none (HTTP/2 and later send the code only).
const char* reasonFor(int code) {
  static const std::map<int, const char*> kReasons = {
      {200, "OK"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {410, "Gone"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  auto it = kReasons.find(code);
  return it == kReasons.end() ? "" : it->second;
}

// Reached by both callbacks through curl's user pointer. It lives on HttpGet's stack and does not
// own answer, so it is valid only while that call runs.
struct transfer {
  HttpAnswer* answer;
  size_t maxBody;
  bool location = false;   // the answer being received names a redirect target
  uint64_t announced = 0;  // its Content-Length, 0 when none
  // Separates a size refusal from onBody's other zero return, since curl reports the same write
  // error for both.
  bool tooLarge = false;
};

std::string chomp(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<transfer*>(user);
  std::string line = chomp(std::string(data, size * n));
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer: after a redirect or an interim 1xx.
    t->answer->Answered = false;
    t->location = false;
    t->announced = 0;
    size_t sp = line.find(' ');
    std::string status = sp == std::string::npos ? "" : line.substr(sp + 1);
    t->answer->Code = std::atoi(status.c_str());
    // chomp has removed trailing blanks, so "HTTP/2 404 " leaves "404" without a space and becomes
    // "404 Not Found". A code outside the table stays bare.
    if (status.find(' ') == std::string::npos && *reasonFor(t->answer->Code)) {
      status += std::string(" ") + reasonFor(t->answer->Code);
    }
    t->answer->Status = status;
  } else if (line.empty()) {
    // End of the headers: final unless it is an interim answer or a
    // redirect that the client is about to follow.
    int c = t->answer->Code;
    // A 3xx without a Location, such as 304, gives curl nothing to follow and therefore counts as
    // final.
    bool redirect = c >= 300 && c < 400 && t->location;
    t->answer->Answered = c >= 200 && !redirect;
  } else if (line.size() > 9 && curl_strnequal(line.c_str(), "location:", 9)) {
    t->location = true;
  } else if (line.size() > 15 && curl_strnequal(line.c_str(), "content-length:", 15)) {
    t->announced = std::strtoull(line.c_str() + 15, nullptr, 10);
  }
  // curl aborts on any other count, so ignored header lines must be reported as consumed too.
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<transfer*>(user);
  // Only a 200 answer's body is wanted; stop reading any other.
  if (t->answer->Code != 200) return 0;
  // The announced length refuses an oversized answer at its first block; the running sum covers
  // answers that announce none. With maxBody 1000 and 900 bytes held, a block of 100 is kept and
  // one of 101 is refused.
  if (t->announced > t->maxBody || t->answer->Body.size() + size * n > t->maxBody) {
    t->tooLarge = true;
    return 0;
  }
  t->answer->Body.insert(t->answer->Body.end(), data, data + size * n);
  return size * n;
}

}  // namespace

HttpAnswer HttpGet(const std::string& url, const std::string& userAgent,
                   std::chrono::milliseconds timeout, size_t maxBody) {
  // Global setup must come before the first handle and run once, even when several threads make
  // their first request together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpAnswer answer;
  CURL* curl = curl_easy_init();
  if (!curl) {
    answer.Err = "cannot start the HTTP client";
    return answer;
  }
  transfer t{&answer, maxBody};
  char errbuf[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Neither the address given nor a server's redirect may switch to another
  // scheme (file://, ftp://, ...).
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  CURLcode rc = curl_easy_perform(curl);
  // Tested before rc, because the refusal in onBody also makes curl return an error and its
  // generic text would hide the real reason.
  if (t.tooLarge) {
    answer.Answered = true;
    answer.Body = Bytes();
    answer.Err = Sprintf("the answer is larger than %zu bytes", maxBody);
  } else if (rc != CURLE_OK) {
    std::string why = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    answer.Err = Sprintf("Get %s: %s", Quote(url).c_str(), why.c_str());
  } else {
    answer.Answered = true;
  }
  curl_easy_cleanup(curl);
  return answer;
}

}  // namespace polycart::fetch
