// One HTTP GET with a time limit, through libcurl.
#ifndef POLYCART_FETCH_HTTP_H_
#define POLYCART_FETCH_HTTP_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "result/result.h"

namespace polycart::fetch {

/// What a GET brought back.
struct HttpAnswer {
  /// True once the final answer's status line and headers have arrived;
  /// false means the request itself failed (see Err).
  bool Answered = false;
  int Code = 0;                    ///< status code of the final answer
  std::string Status;              ///< code and reason, such as "404 Not Found"
  Bytes Body;                      ///< read only for status 200
  std::optional<std::string> Err;  ///< why the transfer failed, if it did
};

/// Fetches url over HTTP or HTTPS (redirects followed, to HTTP or HTTPS
/// only) with the given User-Agent; the whole exchange must end within
/// timeout. A body longer than maxBody (as announced, or as it arrives)
/// stops the transfer: Err says so and Body is empty.
HttpAnswer HttpGet(const std::string& url, const std::string& userAgent,
                   std::chrono::milliseconds timeout, size_t maxBody);

}  // namespace polycart::fetch

#endif  // POLYCART_FETCH_HTTP_H_
