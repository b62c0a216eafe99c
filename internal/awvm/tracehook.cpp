/*
 * Prints each drawing call, when the note function allows it, before passing it on unchanged to
 * the wrapped hook, which must not be null because it is called without a check.
 */
#include "awvm/tracehook.h"

#include <cstdarg>
#include <cstdio>

namespace polycart::awvm {

void TraceHook::say(const char* format, ...) {
  // The note is fetched once per call, before anything is printed, so it reflects the state before
  // the wrapped hook acts. Without one the arguments are never read, but the caller still forwards
  // the call.
  std::optional<std::string> note = note_();
  if (!note) return;
  std::va_list args;
  va_start(args, format);
  std::printf("    ");
  std::vprintf(format, args);
  va_end(args);
  std::printf("%s\n", note->c_str());
}

void TraceHook::PartLoaded(int part) {
  say("part %d", part);
  to_->PartLoaded(part);
}
void TraceHook::Palette(int p) {
  say("palette %d", p);
  to_->Palette(p);
}
void TraceHook::SelectPage(int n) {
  say("select %d", n);
  to_->SelectPage(n);
}
void TraceHook::Fill(int n, int colour) {
  say("fill %d %d", n, colour);
  to_->Fill(n, colour);
}
void TraceHook::Copy(int src, int dst, int vF9) {
  say("copy %d %d (%d)", src, dst, vF9);
  to_->Copy(src, dst, vF9);
}
void TraceHook::Display(int n) {
  say("display %d", n);
  to_->Display(n);
}
void TraceHook::Text(int number, int column, int row, int colour) {
  say("text 0x%X at %d,%d colour %d", number, column, row, colour);
  to_->Text(number, column, row, colour);
}
void TraceHook::Shape(bool second, int offset, int x, int y, int zoom) {
  say("shape %d:%04X at %d,%d zoom %d", second, offset, x, y, zoom);
  to_->Shape(second, offset, x, y, zoom);
}
void TraceHook::Load(int resource) {
  say("load %d", resource);
  to_->Load(resource);
}

}  // namespace polycart::awvm
