// Under LeakSanitizer: fontconfig keeps what Qt's font lookups allocate for
// the life of the process (it is freed only by FcFini, which nothing calls),
// so its blocks are reported as leaks at exit. They are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
