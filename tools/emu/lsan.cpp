// The Nestopia core keeps about 1 MB that it allocates in retro_load_game;
// LeakSanitizer must not count that against the tests. The core's library
// is never unloaded, so its frames stay symbolised.
extern "C" const char* __lsan_default_suppressions() { return "leak:nestopia_libretro.so\n"; }
