/*
 * Tests the file layer that the settings code reads and writes through. It covers bounded reads, a
 * replace that keeps the old content until the new content is complete, the causes kept for files
 * that cannot be used, clean-up of temporaries whose writer has ended, and a lock that follows a
 * file across replacement. Each test works in its own TempFolder and checks both the returned
 * status and what is left on disk, often that the folder holds nothing but the target afterwards.
 * Two helpers fork children: one yields the id of a reaped process, the other runs a body without
 * root's rights.
 */
#include "config/FileIo.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varkel;
using varkel::test::ReadBytes;
using varkel::test::RandomBytes;
using varkel::test::TempFolder;
using varkel::test::WriteBytes;

// The limit is a ceiling, not a required length: 9000 against a 5000-byte file yields all 5000
// bytes, while 100 yields the first 100, and both report Read rather than a truncation.
TEST(FileIo, ReadStopsAtTheLimitOrTheEndOfTheFile)
{
    TempFolder folder;
    const auto content = RandomBytes(5000, 1);
    WriteBytes(folder.file("f"), content);

    const auto whole = ReadFileUpTo(folder.file("f"), 9000);
    EXPECT_EQ(whole.status, LoadStatus::Read);
    EXPECT_EQ(whole.bytes, content);

    const auto head = ReadFileUpTo(folder.file("f"), 100);
    EXPECT_EQ(head.status, LoadStatus::Read);
    EXPECT_EQ(head.bytes, std::vector<uint8_t>(content.begin(), content.begin() + 100));
}

TEST(FileIo, MissingAndUnreadableAreTold)
{
    TempFolder folder;
    EXPECT_EQ(ReadFileUpTo(folder.file("none"), 10).status, LoadStatus::Missing);
    // A directory exists but is no regular file, so it is reported as Unreadable, kept apart from
    // the Missing of a name that does not exist.
    EXPECT_EQ(ReadFileUpTo(folder.path(), 10).status, LoadStatus::Unreadable);
}

TEST(FileIo, ReplaceKeepsTheOldFileUntilTheNewOneIsComplete)
{
    TempFolder folder;
    // The old file is 3000 bytes and the new content is 5000, so a 4096-byte limit lets the old
    // file fit but stops the new one partway.
    const auto path = folder.file("state.bin");
    const auto before = RandomBytes(3000, 2);
    WriteBytes(path, before);
    const auto after = RandomBytes(5000, 3);

    // 4096 bytes per file: the new content cannot be completed.
    const int result = test::RunWithFileSizeLimit(4096, [&] { return ReplaceFile(path, after) ? 1 : 0; });
    // 0 means ReplaceFile reported failure under the limit; the next two checks show the failed
    // write left the 3000 old bytes in place and removed its partial temporary.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.entries(), std::vector<std::string> {"state.bin"});

    // Without the limit the same 5000 bytes go through, and again only state.bin remains, so a
    // successful replace leaves no temporary behind either.
    ASSERT_TRUE(ReplaceFile(path, after));
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(folder.entries(), std::vector<std::string> {"state.bin"});
}

TEST(FileIo, ReplacementKeepsThePermissionsOfTheOldFile)
{
    TempFolder folder;
    const auto path = folder.file("state.bin");
    WriteBytes(path, std::vector<uint8_t> {1});
    // The file is narrowed to owner read and write first, so a replacement that took some other
    // mode would show up in the comparison below.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(ReplaceFile(path, std::vector<uint8_t> {2, 3}));
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t> {2, 3}));
}

namespace {

// A process id that no process has: a child that has ended and been reaped.
pid_t GonePid()
{
    // The child exits at once; reaping it with waitpid is what frees its id, since an unreaped
    // child would still exist as a zombie.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Runs body in a child that may not write other users' files: as root it
// becomes nobody (root may open any file), otherwise it stays who it is.
int RunUnprivileged(const std::string& folder, const std::function<int()>& body)
{
    // As root, the whole folder is handed to the unprivileged user before the fork, so the child
    // can still create temporaries in it after dropping rights and only the file's 0444 mode
    // stands in its way.
    if (::geteuid() == 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            ::lchown(entry.path().c_str(), 65534, 65534);
        ::lchown(folder.c_str(), 65534, 65534);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is set before the user, because setgid is no longer permitted once setuid has
        // given up root; exit code 100 marks a failed drop and cannot be mistaken for the body's 1
        // to 3.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    // -1 covers a failed fork, a wait that did not return this child, and a child ended by a
    // signal; otherwise the body's exit status is passed back, so body results are limited to
    // 0..255.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// The folder stays writable, so a replace by rename could get past the file; the test demands that
// the file's own missing write permission is honoured instead.
TEST(FileIo, AFileTheProcessMayNotWriteIsNotReplacedThoughTheFolderAllowsIt)
{
    TempFolder folder;
    const auto path = folder.file("MacroDefine.bin");
    const auto before = RandomBytes(100, 4);
    WriteBytes(path, before);
    ::chmod(path.c_str(), 0444);

    // 1: refused with the reason; 2: replaced; 3: refused for another reason.
    const int result = RunUnprivileged(folder.path(), [&] {
        const SaveResult saved = ReplaceFile(path, std::vector<uint8_t> {1, 2, 3});
        if (saved)
            return 2;
        // The message text tells a refusal for the file's mode apart from a refusal for any other
        // reason.
        return saved.problem.find("may not be written") != std::string::npos ? 1 : 3;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.entries(), std::vector<std::string> {"MacroDefine.bin"});
}

TEST(FileIo, ASymbolicLinkStaysOneAndItsTargetIsReplacedInItsOwnFolder)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.file("real"));
    std::filesystem::create_directory(folder.file("state"));
    WriteBytes(folder.file("real/keymap.bin"), std::vector<uint8_t> {1});
    // The link target is relative to the link's own folder, so it leads from state/ back into
    // real/.
    std::filesystem::create_symlink("../real/keymap.bin", folder.file("state/keymap.bin"));

    // Replacing through a link rewrites its target and leaves the name in state/ a symbolic link.
    ASSERT_TRUE(ReplaceFile(folder.file("state/keymap.bin"), std::vector<uint8_t> {7, 8}));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("state/keymap.bin")));
    EXPECT_EQ(ReadBytes(folder.file("real/keymap.bin")), (std::vector<uint8_t> {7, 8}));

    std::filesystem::create_symlink("nowhere.bin", folder.file("state/MacroDefine.bin"));
    // A dangling link is refused rather than followed: nothing is created at nowhere.bin, which
    // the relative link would resolve to inside state/.
    const SaveResult dangling = ReplaceFile(folder.file("state/MacroDefine.bin"), std::vector<uint8_t> {1});
    EXPECT_FALSE(dangling);
    EXPECT_EQ(dangling.problem, "is a symbolic link to nothing");
    EXPECT_FALSE(std::filesystem::exists(folder.file("state/nowhere.bin")));
    // Reading it gives Unreadable, not Missing, because the name itself exists as a link.
    EXPECT_EQ(ReadFileUpTo(folder.file("state/MacroDefine.bin"), 10).status, LoadStatus::Unreadable);
}

TEST(FileIo, AFifoIsNeitherWaitedForNorReplaced)
{
    TempFolder folder;
    const auto path = folder.file("keymap.bin");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Without O_NONBLOCK either call would wait for a writer or reader forever.
    EXPECT_EQ(ReadFileUpTo(path, 10).status, LoadStatus::Unreadable);
    // The FIFO is refused before anything is written, with the same text that FileProblem gives
    // for the path.
    const SaveResult saved = ReplaceFile(path, std::vector<uint8_t> {1});
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.problem, "is a FIFO, not a regular file");
    EXPECT_EQ(FileProblem(path), "is a FIFO, not a regular file");
    // The FIFO is still in place, so nothing was renamed over it.
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

// Why a file cannot be used is kept as a cause, which a window says as a
// whole sentence in the tool's own language (the translation gives English).
TEST(FileCause, EachFileInTheWayHasItsCause)
{
    TempFolder folder;
    const auto fifo = folder.file("fifo.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.file("folder.bin"));
    std::filesystem::create_symlink("nowhere.bin", folder.file("dangling.bin"));
    WriteBytes(folder.file("own.bin"), std::vector<uint8_t> {1});
    WriteBytes(folder.file("fine.bin"), std::vector<uint8_t> {1});

    EXPECT_EQ(FileCauseOf(fifo).kind, FileCauseKind::Fifo);
    EXPECT_EQ(FileCauseOf(folder.file("folder.bin")).kind, FileCauseKind::Folder);
    EXPECT_EQ(FileCauseOf(folder.file("dangling.bin")).kind, FileCauseKind::DanglingLink);
    // A missing file has no kind of its own: it becomes the system cause for ENOENT, compared as a
    // whole.
    EXPECT_EQ(FileCauseOf(folder.file("none.bin")), SystemCause(ENOENT));
    // A usable regular file gives an empty cause, which tests false.
    EXPECT_FALSE(FileCauseOf(folder.file("fine.bin")));

    EXPECT_EQ(ReplaceFile(fifo, std::vector<uint8_t> {1}).cause.kind, FileCauseKind::Fifo);
    EXPECT_EQ(ReplaceFile(folder.file("dangling.bin"), std::vector<uint8_t> {1}).cause.kind, FileCauseKind::DanglingLink);
    // A missing parent folder surfaces as the system's ENOENT rather than as one of the kinds.
    EXPECT_EQ(ReplaceFile(folder.file("no/such/folder.bin"), std::vector<uint8_t> {1}).cause, SystemCause(ENOENT));
    ReplaceOptions options;
    options.ownFiles = {folder.file("own.bin")};
    const SaveResult own = ReplaceFile(folder.file("own.bin"), std::vector<uint8_t> {2}, options);
    // An OwnFile cause carries the path it matched, with 0 in the middle field.
    EXPECT_EQ(own.cause, (FileCause {FileCauseKind::OwnFile, 0, folder.file("own.bin")}));
    // A successful replace leaves the cause empty, equal to a default FileCause.
    EXPECT_TRUE(ReplaceFile(folder.file("fine.bin"), std::vector<uint8_t> {3}).cause == FileCause {});
}

TEST(FileCause, SentencesInTheToolsOwnLanguage)
{
    struct Case {
        FileCause cause;
        const char* sentence;
    };
    // EACCES and EPERM share one sentence; the EOWNERDEAD row expects its number, 130, inside the
    // sentence; the OwnFile row embeds the path held in the cause; an empty cause gives an empty
    // string.
    const Case cases[] = {
        {SystemCause(EACCES), "系统拒绝访问：没有所需的权限。"},
        {SystemCause(EPERM), "系统拒绝访问：没有所需的权限。"},
        {SystemCause(ENOENT), "文件或文件夹不存在。"},
        {SystemCause(EROFS), "文件所在的磁盘是只读的。"},
        {SystemCause(ENOSPC), "磁盘已满。"},
        {SystemCause(EIO), "读写磁盘时出错。"},
        {SystemCause(EOWNERDEAD), "系统报告了错误 130。"},
        {{FileCauseKind::Fifo, 0, {}}, "这是一个管道（FIFO），不是普通文件。"},
        {{FileCauseKind::Folder, 0, {}}, "这是一个文件夹，不是普通文件。"},
        {{FileCauseKind::DanglingLink, 0, {}}, "这是一个符号链接，它指向的文件不存在。"},
        {{FileCauseKind::OwnFile, 0, "/s/keymap.bin"}, "这是 Varkel 自己的文件（/s/keymap.bin），不能被覆盖。"},
        {{FileCauseKind::AppearedMeanwhile, 0, {}}, "保存期间出现了同名的文件。"},
        {{FileCauseKind::ForeignContent, 0, {}}, "其中的值不是 Varkel 写入的，所以既不采用，也不覆盖。"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChineseSentence(c.cause), c.sentence);
}

TEST(FileIo, OwnFilesAreNeverReplacedUnderAnotherName)
{
    TempFolder folder;
    const auto own = folder.file("MacroDefine.bin");
    WriteBytes(own, std::vector<uint8_t> {5});
    std::filesystem::create_symlink(own, folder.file("profile.bin"));
    // Identity decides, not spelling: the own file by its path, the same path with ./ and a
    // symbolic link to it are all refused.
    for (const std::string& other : {own, folder.file("./MacroDefine.bin"), folder.file("profile.bin")}) {
        EXPECT_FALSE(ReplaceFile(other, std::vector<uint8_t> {1}, {.ownFiles = {own}})) << other;
    }
    // Named before it exists, it is still the same file to be.
    EXPECT_FALSE(ReplaceFile(folder.file("keymap.bin"), std::vector<uint8_t> {1}, {.ownFiles = {folder.file("keymap.bin")}}));
    // None of the attempts wrote anything: the own file keeps its single 5, and keymap.bin, named
    // as own before it existed, was not created.
    EXPECT_EQ(ReadBytes(own), std::vector<uint8_t> {5});
    EXPECT_FALSE(std::filesystem::exists(folder.file("keymap.bin")));
}

TEST(FileIo, StaleTemporariesGoOnceTheirWriterIsGone)
{
    TempFolder folder;
    const auto target = folder.file("keymap.bin");
    // Temporaries named for the target with a writer id and a serial: gone's writer has ended,
    // alive's writer is this test process, and otherFile belongs to a different target.
    const auto gone = TemporaryNameFor(target, GonePid(), 0);
    const auto alive = TemporaryNameFor(target, ::getpid(), 1);
    const auto otherFile = TemporaryNameFor(folder.file("MacroDefine.bin"), GonePid(), 0);
    // Names an earlier simulated keyboard used: visible, without a writer's id.
    const auto oldVisible = folder.file("keymap.bin.tmp123456");
    const auto freshVisible = folder.file("keymap.bin.tmp654321");
    for (const auto& path : {gone, alive, otherFile, oldVisible, freshVisible, target})
        WriteBytes(path, std::vector<uint8_t> {1});
    // Backdating by two minutes makes oldVisible old enough to go, while freshVisible, written
    // just now, is still young enough to be kept.
    const auto twoMinutesAgo = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
    std::filesystem::last_write_time(oldVisible, twoMinutesAgo);

    // Exactly two go: the temporary of the ended writer and the old visible name; the live
    // writer's file, another target's file and the target stay.
    EXPECT_EQ(RemoveStaleTemporaries(target), 2);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_FALSE(std::filesystem::exists(oldVisible));
    EXPECT_TRUE(std::filesystem::exists(alive));
    EXPECT_TRUE(std::filesystem::exists(freshVisible));
    EXPECT_TRUE(std::filesystem::exists(otherFile)); // another file's business
    EXPECT_TRUE(std::filesystem::exists(target));
    // The name form: a leading dot, the target's name, .tmp-, the writer's pid, a dash and the
    // serial, in the target's own folder.
    EXPECT_EQ(TemporaryNameFor(target, 42, 7), folder.file(".keymap.bin.tmp-42-7"));
}

TEST(FileIo, StaleTemporariesOfAWholeFolderGoOnceTheirWriterIsGone)
{
    TempFolder folder;
    const pid_t gone = GonePid();
    const auto profile = folder.file("Profile_1.bin");
    // Folder-wide clean-up recognises temporaries by their name form alone, whatever the target's
    // name holds, even a name that itself looks like a temporary.
    const std::vector<std::string> stale {TemporaryNameFor(profile, gone, 0), TemporaryNameFor(folder.file("复制 a.bin.x.bin"), gone, 3),
                                          TemporaryNameFor(folder.file("x.tmp-1-2.bin"), gone, 1)};
    const std::vector<std::string> kept {
        profile,
        TemporaryNameFor(profile, ::getpid(), 1),       // its writer is still at work
        folder.file(".notes.tmp-" + std::to_string(gone)), // no serial: not ours
        folder.file(".a.tmp-x-1"),
        folder.file("visible.tmp-" + std::to_string(gone) + "-0"),
    };
    for (const auto& path : stale)
        WriteBytes(path, std::vector<uint8_t> {1});
    for (const auto& path : kept)
        WriteBytes(path, std::vector<uint8_t> {1});
    // A folder in the way is never removed.
    std::filesystem::create_directory(TemporaryNameFor(folder.file("d.bin"), gone, 0));

    // 3, not 4: the directory with a temporary's name is neither removed nor counted.
    EXPECT_EQ(RemoveStaleTemporariesIn(folder.path()), 3);
    for (const auto& path : stale)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const auto& path : kept)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::is_directory(TemporaryNameFor(folder.file("d.bin"), gone, 0)));
    // A folder that does not exist gives 0 rather than an error.
    EXPECT_EQ(RemoveStaleTemporariesIn(folder.file("missing")), 0);
}

TEST(FileIo, AFileLockHoldsAcrossReplacement)
{
    TempFolder folder;
    const auto path = folder.file("k.bin");
    FileDescriptor holder;
    // Missing: there is no file to lock yet, so the creation below locks its new file instead.
    ASSERT_EQ(LockFile(path, holder), FileLockStatus::Missing);
    // onlyIfMissing makes this a creation; lockedNewFile receives a locked descriptor for the file
    // that took the name.
    ASSERT_TRUE(ReplaceFile(path, std::vector<uint8_t> {1}, {.ownFiles = {}, .lockedNewFile = &holder, .onlyIfMissing = true}));
    ASSERT_TRUE(holder.valid());

    FileDescriptor other;
    // A second taker finds the lock held through holder.
    EXPECT_EQ(LockFile(path, other), FileLockStatus::Busy);
    // A second creation finds the file there and leaves it.
    FileDescriptor late;
    EXPECT_FALSE(ReplaceFile(path, std::vector<uint8_t> {9}, {.ownFiles = {}, .lockedNewFile = &late, .onlyIfMissing = true}));
    EXPECT_EQ(ReadBytes(path), std::vector<uint8_t> {1});

    // The holder saves: the new file is locked before it takes the name.
    FileDescriptor renewed;
    ASSERT_TRUE(ReplaceFile(path, std::vector<uint8_t> {2}, {.ownFiles = {}, .lockedNewFile = &renewed, .onlyIfMissing = false}));
    // The lock now lives on the descriptor of the file under the name; the file holder had locked
    // no longer has the name.
    holder = std::move(renewed);
    // Still Busy: the lock was taken on the new file before the rename, so the name was not
    // unlocked at any moment.
    EXPECT_EQ(LockFile(path, other), FileLockStatus::Busy);

    holder = FileDescriptor();
    // With holder reset to an empty descriptor the lock is released, and another taker now gets
    // Locked.
    EXPECT_EQ(LockFile(path, other), FileLockStatus::Locked);
    // After creation, refusal and replacement the folder holds the one file, with no temporaries
    // left.
    EXPECT_EQ(folder.entries(), std::vector<std::string> {"k.bin"});
}
