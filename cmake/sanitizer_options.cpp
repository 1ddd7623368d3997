// Sanitizer settings built into every program of a sanitizer build, so that
// they hold however it is started (ctest, by hand, under a debugger).

extern "C" const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1"; }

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
