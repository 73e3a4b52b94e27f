#pragma once

#include <QApplication>

namespace varkel::test {

// One application object for the whole test program (widgets and fonts need
// it); the test registration sets the offscreen platform.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

} // namespace varkel::test
