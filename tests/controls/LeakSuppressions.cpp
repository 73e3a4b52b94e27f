// Under LeakSanitizer: fontconfig keeps what Qt's font lookups allocate for
// the life of the process (it is freed only by FcFini, which nothing calls),
// so its blocks are reported as leaks at exit. They are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    // Qt's default keyboard device, made on the first key event without one,
    // lives as long as the process as well.
    return "leak:libfontconfig.so\nleak:QInputDevice::primaryKeyboard\n";
}
