// Sanitizer settings built into every program of a sanitizer build, so that
// they hold however it is started (ctest, by hand, under a debugger).

// intercept_tls_get_addr=0: this runtime records each thread's dynamic TLS
// blocks (those of libraries loaded later, such as Mesa's driver) by
// guessing their bounds from the glibc version; a block that glibc's malloc
// places 16 bytes into a page is taken for an old glibc's, the 16 bytes
// before it (the allocator's own chunk header) are read as its start and
// size, and the leak check then scans that made-up range and crashes
// ("Tracer caught signal 11", at a low address). Glibc's own table of the
// blocks, in the thread's static TLS, keeps them reachable without it.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Caches that system libraries keep until the process ends; not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\n"
           "leak:libdbus\n"
           "leak:libX11\n"
           "leak:libxcb\n"
           "leak:libfontconfig\n"
           "leak:libfreetype\n"
           "leak:libgtk-3\n"
           "leak:libgdk-3\n"
           "leak:libglib-2.0\n"
           "leak:libgobject-2.0\n"
           "leak:libgio-2.0\n"
           "leak:libGLX_mesa\n"
           "leak:libGL\n"
           "leak:swrast_dri\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libEGL\n"
           "leak:libpulse\n"
           "leak:libasound\n";
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
