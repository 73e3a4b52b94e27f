// Under LeakSanitizer: libdbus keeps the data of the test's bus connections
// until the process ends, so its blocks are reported as leaks at exit. They
// are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
