// Built into the programs that draw through OpenGL (Mesa's software
// renderer), in sanitizer builds: no library is unloaded before the leak
// check at exit. SDL unloads the GL library when its last window goes and
// Mesa's driver goes with it; what the driver still held then shows as a
// leak of an unknown module, which no suppression can name. Kept loaded,
// the driver's globals are scanned and its own leaks keep its name.
extern "C" int dlclose(void*) {
    return 0;
}
