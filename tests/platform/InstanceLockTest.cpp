/*
 * Checks a single-instance lock whose file lives in the folder named by XDG_RUNTIME_DIR: a second
 * holder is refused until the first is destroyed, a lock of another name coexists there, and a
 * missing folder is reported as Unavailable. SetUp points the variable at a fresh temporary
 * folder; TearDown restores it and deletes the folder.
 */
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace varkel;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test runs from sharing one lock folder.
        m_folder = std::filesystem::temp_directory_path() / ("varkel-lock-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_oldRuntime = old;
        ::setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        // An empty saved value means the variable was not set before SetUp, so it is unset again.
        if (m_oldRuntime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        std::filesystem::remove_all(m_folder);
    }

    std::filesystem::path m_folder;
    std::string m_oldRuntime;
};

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstEnds)
{
    auto first = std::make_unique<InstanceLock>();
    EXPECT_EQ(first->path(), (m_folder / "{6B2E94A0-5c71-0318-9F2D-41CDB706E5C3}.lock").string());
    ASSERT_EQ(first->acquire(), InstanceLock::Result::Acquired);

    InstanceLock second;
    EXPECT_EQ(second.acquire(), InstanceLock::Result::HeldByAnother);
    EXPECT_FALSE(second.held());

    first.reset();
    EXPECT_EQ(second.acquire(), InstanceLock::Result::Acquired);
}

TEST_F(InstanceLockTest, OtherNamesDoNotCollide)
{
    InstanceLock gui;
    InstanceLock other("another/tool");
    ASSERT_EQ(gui.acquire(), InstanceLock::Result::Acquired);
    EXPECT_EQ(other.acquire(), InstanceLock::Result::Acquired);
    EXPECT_EQ(std::filesystem::path(other.path()).parent_path(), m_folder);
}

TEST_F(InstanceLockTest, UnusableRuntimeFolderIsReportedNotFatal)
{
    ::setenv("XDG_RUNTIME_DIR", (m_folder / "missing").c_str(), 1);
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(), InstanceLock::Result::Unavailable);
}
