// Under LeakSanitizer: libdbus keeps the data of the bus connections, and
// fontconfig what Qt's font lookups allocate (the window's tests), until the
// process ends, so their blocks are reported as leaks at exit. They are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:QInputDevice::primaryKeyboard\n";
}
