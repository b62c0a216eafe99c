/*
 * Builds errors from format strings and chains them, each outer error repeating its cause's text.
 */
#include "result/result.h"

#include <cstdarg>

#include "result/text.h"

namespace polycart {

Error Error::wrap(const std::string& context, Error cause) {
  Error e(context + ": " + cause.message());
  // Copied, like the message, before cause is moved from; the outer error thus reports the same
  // errno.
  e.code_ = cause.code_;
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

const Error& Error::root() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return *e;
}

Error Errorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = Vsprintf(format, args);
  va_end(args);
  return Error(std::move(s));
}

}  // namespace polycart
