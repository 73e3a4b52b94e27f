// The focus tests' main: the sources need a Qt application (X11's reads Qt's
// own display connection), made before the first test runs.
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
