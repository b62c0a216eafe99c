/*
 * Arms the signal cleanup before the body runs, then turns escaping exceptions into fatal errors,
 * with std::bad_alloc caught ahead of its base class std::exception.
 */
#include "guard.h"

#include <exception>
#include <new>

#include "commands.h"
#include "result/file.h"

namespace polycart::cmd {

int Guarded(const std::function<int()>& body) {
  RemoveTemporariesOnSignal();
  try {
    return body();
  } catch (const std::bad_alloc&) {
    fatal(Error("out of memory"));
  } catch (const std::exception& e) {
    fatal(Errorf("internal error: %s", e.what()));
  } catch (...) {
    fatal(Error("internal error"));
  }
}

}  // namespace polycart::cmd
