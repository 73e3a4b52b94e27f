// The real varkelctl against every kind of file a user (or an unlucky
// moment) can put where it reads or writes: state files, profiles and the
// wire log. Each run is bounded by a watchdog, so a program that hangs on a
// FIFO fails its case instead of the whole test run.

#include "RunProgram.h"

#include "config/DeviceConfig.h"
#include "config/SettingsFiles.h"
#include "device/SimulatedKeyboard.h"
#include "macro/MacroFile.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace varkel {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;
using ::testing::HasSubstr;
using ::testing::Not;

enum class Kind { Regular, Fifo, FifoWithReader, CharDevice, Symlink, DanglingSymlink, ReadOnly, Folder, OwnFile };
enum class Operation { Load, Save, ProfileSave, ProfileLoad, WireLog };

const char* Name(Kind kind)
{
    switch (kind) {
    case Kind::Regular: return "regular";
    case Kind::Fifo: return "FIFO";
    case Kind::FifoWithReader: return "FIFO with a reader";
    case Kind::CharDevice: return "character device";
    case Kind::Symlink: return "symlink";
    case Kind::DanglingSymlink: return "dangling symlink";
    case Kind::ReadOnly: return "read-only";
    case Kind::Folder: return "folder";
    case Kind::OwnFile: return "one of the tool's own files";
    }
    return "?";
}

const char* Name(Operation operation)
{
    switch (operation) {
    case Operation::Load: return "load";
    case Operation::Save: return "save";
    case Operation::ProfileSave: return "profile save";
    case Operation::ProfileLoad: return "profile load";
    case Operation::WireLog: return "wire log";
    }
    return "?";
}

// What must become of the file.
enum class Effect {
    Used,      // read, or written as asked (a save replaces it, the wire log gets lines)
    LeftAlone, // neither replaced nor changed, and it keeps its kind
};

struct Outcome {
    int exit;
    Effect effect;
    bool told; // standard error names the file
};

struct Case {
    Kind kind;
    Operation operation;
    Outcome outcome;
};

// Names the case in test output instead of its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << Name(c.kind) << " x " << Name(c.operation); }

constexpr Outcome kUsed {0, Effect::Used, false};
// The command goes on (the keyboard has its change); the file is skipped with a word.
constexpr Outcome kSkipped {0, Effect::LeftAlone, true};
// The command is refused as a usage error naming the file.
constexpr Outcome kRefused {2, Effect::LeftAlone, true};

// load = status with the kind in place of keymap.bin; save = set with it in
// place of keymap.bin; profile save/load and the wire log name it.
const Case kCases[] = {
    {Kind::Regular, Operation::Load, kUsed},
    {Kind::Regular, Operation::Save, kUsed},
    {Kind::Regular, Operation::ProfileSave, kUsed},
    {Kind::Regular, Operation::ProfileLoad, kUsed},
    {Kind::Regular, Operation::WireLog, kUsed},

    {Kind::Fifo, Operation::Load, kSkipped},
    {Kind::Fifo, Operation::Save, kSkipped},
    {Kind::Fifo, Operation::ProfileSave, kRefused},
    {Kind::Fifo, Operation::ProfileLoad, kRefused},
    {Kind::Fifo, Operation::WireLog, kRefused}, // nobody reads it

    {Kind::FifoWithReader, Operation::Load, kSkipped},
    {Kind::FifoWithReader, Operation::Save, kSkipped},
    {Kind::FifoWithReader, Operation::ProfileSave, kRefused},
    {Kind::FifoWithReader, Operation::ProfileLoad, kRefused},
    {Kind::FifoWithReader, Operation::WireLog, kUsed},

    {Kind::CharDevice, Operation::Load, kSkipped},
    {Kind::CharDevice, Operation::Save, kSkipped},
    {Kind::CharDevice, Operation::ProfileSave, kRefused},
    {Kind::CharDevice, Operation::ProfileLoad, kRefused},
    {Kind::CharDevice, Operation::WireLog, kRefused},

    // A link is followed: the file it points to is read or replaced, and the
    // link stays a link.
    {Kind::Symlink, Operation::Load, kUsed},
    {Kind::Symlink, Operation::Save, kUsed},
    {Kind::Symlink, Operation::ProfileSave, kUsed},
    {Kind::Symlink, Operation::ProfileLoad, kUsed},
    {Kind::Symlink, Operation::WireLog, kUsed},

    {Kind::DanglingSymlink, Operation::Load, kSkipped},
    {Kind::DanglingSymlink, Operation::Save, kSkipped},
    {Kind::DanglingSymlink, Operation::ProfileSave, kRefused},
    {Kind::DanglingSymlink, Operation::ProfileLoad, kRefused},
    {Kind::DanglingSymlink, Operation::WireLog, kRefused},

    // Mode 444, run as a user that may therefore not write it (nobody, when
    // the tests run as root): readable, never replaced.
    {Kind::ReadOnly, Operation::Load, kUsed},
    {Kind::ReadOnly, Operation::Save, kSkipped},
    {Kind::ReadOnly, Operation::ProfileSave, kRefused},
    {Kind::ReadOnly, Operation::ProfileLoad, kUsed},
    {Kind::ReadOnly, Operation::WireLog, kRefused},

    {Kind::Folder, Operation::Load, kSkipped},
    {Kind::Folder, Operation::Save, kSkipped},
    {Kind::Folder, Operation::ProfileSave, kRefused},
    {Kind::Folder, Operation::ProfileLoad, kRefused},
    {Kind::Folder, Operation::WireLog, kRefused},

    // keymap.bin as a link to the simulated keyboard's file (load, save):
    // the keyboard would be one of the state files, which is refused;
    // MacroDefine.bin named as a profile or the wire log.
    {Kind::OwnFile, Operation::Load, kRefused},
    {Kind::OwnFile, Operation::Save, kRefused},
    {Kind::OwnFile, Operation::ProfileSave, kRefused},
    {Kind::OwnFile, Operation::ProfileLoad, kRefused}, // 169860 bytes: no profile
    {Kind::OwnFile, Operation::WireLog, kRefused},
};

// A reader that drains a FIFO for as long as the case runs.
class FifoReader {
public:
    explicit FifoReader(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        m_thread = std::thread([this] {
            char buffer[4096];
            while (!m_stop) {
                const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
                if (got > 0)
                    m_received += static_cast<std::size_t>(got);
                else
                    ::usleep(2000);
            }
        });
    }
    ~FifoReader()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    std::size_t received() const { return m_received; }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop {false};
    std::atomic<std::size_t> m_received {0};
    std::thread m_thread;
};

// What is at a path, to compare before and after: its kind (without
// following a link), where a link points, and the bytes of a regular file
// (through a link).
struct Snapshot {
    fs::file_type type;
    std::string linkTarget;
    std::vector<uint8_t> bytes;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const std::string& path)
{
    std::error_code error;
    Snapshot snapshot {fs::symlink_status(path, error).type(), {}, {}};
    if (snapshot.type == fs::file_type::symlink)
        snapshot.linkTarget = fs::read_symlink(path, error).string();
    if (fs::is_regular_file(fs::status(path, error)))
        snapshot.bytes = ReadBytes(path);
    return snapshot;
}

class FileKinds : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        fs::create_directory(state());
        WriteBytes(keyboard(), SimulatedKeyboard::FactorySettings().bytes());
        // A macro table, so that wiping it would show.
        auto table = std::make_unique<MacroTable>();
        (*table)[0].setName(u"copy");
        (*table)[0].setLoopCount(3);
        ASSERT_TRUE(SaveMacroTable(macros(), *table));
        m_profile = test::RandomBytes(keymapfile::kSize, 5);
        // A profile whose image is the keyboard's own, so that loading it is an ordinary change.
        std::copy_n(SimulatedKeyboard::FactorySettings().bytes().begin(), DeviceConfig::kSize, m_profile.begin());
        // Its key records start no programs: such a profile from outside the
        // profile folder would be taken only in part, with a warning.
        std::fill(m_profile.begin() + DeviceConfig::kSize, m_profile.end(), uint8_t {0});
    }

    std::string keyboard() const { return m_folder.file("k.bin"); }
    std::string state() const { return m_folder.file("state"); }
    std::string keymap() const { return state() + "/" + kKeymapFileName; }
    std::string macros() const { return state() + "/" + kMacroFileName; }

    // Where the case puts its kind of file.
    std::string Subject(const Case& c) const
    {
        if (c.operation == Operation::Load || c.operation == Operation::Save)
            return keymap();
        return c.kind == Kind::OwnFile ? macros() : m_folder.file("subject");
    }

    // The content a regular subject starts with.
    std::vector<uint8_t> Content(const Case& c) const
    {
        if (c.operation == Operation::WireLog)
            return {'o', 'l', 'd', '\n'};
        return m_profile;
    }

    void Make(const Case& c, const std::string& path)
    {
        switch (c.kind) {
        case Kind::Regular:
        case Kind::ReadOnly:
            WriteBytes(path, Content(c));
            if (c.kind == Kind::ReadOnly)
                ::chmod(path.c_str(), 0444);
            break;
        case Kind::Fifo:
        case Kind::FifoWithReader:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            if (c.kind == Kind::FifoWithReader)
                m_reader = std::make_unique<FifoReader>(path);
            break;
        case Kind::CharDevice:
            fs::create_symlink("/dev/null", path);
            break;
        case Kind::Symlink:
            fs::create_directory(m_folder.file("elsewhere"));
            WriteBytes(m_folder.file("elsewhere/real.bin"), Content(c));
            fs::create_symlink(m_folder.file("elsewhere/real.bin"), path);
            break;
        case Kind::DanglingSymlink:
            fs::create_symlink(m_folder.file("nowhere/none.bin"), path);
            break;
        case Kind::Folder:
            fs::create_directory(path);
            break;
        case Kind::OwnFile:
            if (path == keymap())
                fs::create_symlink(keyboard(), path);
            break; // MacroDefine.bin is there already
        }
    }

    std::vector<std::string> Arguments(const Case& c, const std::string& path) const
    {
        std::vector<std::string> args {"--simulate=" + keyboard()};
        switch (c.operation) {
        case Operation::Load: args.push_back("status"); break;
        case Operation::Save: args.insert(args.end(), {"set", "speed", "2"}); break;
        case Operation::ProfileSave: args.insert(args.end(), {"profile", "save", path}); break;
        case Operation::ProfileLoad: args.insert(args.end(), {"profile", "load", path}); break;
        case Operation::WireLog: args.insert(args.end(), {"--wire-log", path, "status"}); break;
        }
        return args;
    }

    ProgramRun Run(const Case& c, const std::string& path)
    {
        test::RunOptions options;
        options.watchdog = std::chrono::seconds(20);
        if (c.kind == Kind::ReadOnly && ::geteuid() == 0) {
            // nobody runs the program; everything but the subject is its own.
            options.dropPrivileges = true;
            for (const auto& entry : fs::recursive_directory_iterator(m_folder.path()))
                ::lchown(entry.path().c_str(), test::kNobody, test::kNobody);
            ::lchown(m_folder.path().c_str(), test::kNobody, test::kNobody);
        }
        return test::RunProgram(VARKELCTL_PATH, Arguments(c, path), m_folder.path(),
                                {{"VARKEL_STATE_DIR", state()}, {"XDG_RUNTIME_DIR", m_folder.path()}},
                                {"VARKEL_WIRE_LOG"}, options);
    }

    TempFolder m_folder;
    std::vector<uint8_t> m_profile;
    std::unique_ptr<FifoReader> m_reader;
};

TEST_P(FileKinds, NeverHangsAndNeverReplacesWhatItMayNot)
{
    const Case& c = GetParam();
    const std::string path = Subject(c);
    Make(c, path);
    const Snapshot before = Take(path);
    const auto macrosBefore = ReadBytes(macros());
    const auto keyboardBefore = ReadBytes(keyboard());

    const ProgramRun run = Run(c, path);

    ASSERT_FALSE(run.hung) << "no answer within the watchdog's time";
    EXPECT_EQ(run.status, c.outcome.exit) << run.err;
    const Snapshot after = Take(path);
    if (c.outcome.told)
        EXPECT_THAT(run.err, HasSubstr(fs::path(path).filename().string()));
    else
        EXPECT_THAT(run.err, Not(HasSubstr("warning"))) << run.err;
    // The kind is kept, whatever happened to the content.
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.linkTarget, before.linkTarget);
    if (c.kind == Kind::DanglingSymlink) {
        EXPECT_FALSE(fs::exists(m_folder.file("nowhere"))) << "the link's target was created";
    }

    const bool writes = c.operation == Operation::Save || c.operation == Operation::ProfileSave
                     || c.operation == Operation::WireLog;
    if (c.outcome.effect == Effect::LeftAlone || !writes) {
        EXPECT_EQ(after, before);
    } else if (c.operation == Operation::WireLog) {
        if (c.kind == Kind::FifoWithReader)
            EXPECT_GT(m_reader->received(), 0u);
        else
            EXPECT_GT(after.bytes.size(), before.bytes.size());
    } else {
        EXPECT_EQ(after.bytes.size(), keymapfile::kSize);
        EXPECT_NE(after.bytes, before.bytes);
    }
    // The tool's own other files survive every case.
    EXPECT_EQ(ReadBytes(macros()), macrosBefore);
    if (c.operation != Operation::Save && c.operation != Operation::ProfileLoad) {
        EXPECT_EQ(ReadBytes(keyboard()), keyboardBefore);
    }
    EXPECT_EQ(ReadBytes(keyboard()).size(), DeviceConfig::kSize);
    // No temporary file is left behind in any folder involved.
    for (const auto& entry : fs::recursive_directory_iterator(m_folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = std::string(Name(info.param.kind)) + "_" + Name(info.param.operation);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(KindsTimesOperations, FileKinds, ::testing::ValuesIn(kCases), CaseName);

// The simulated keyboard's file (--simulate=FILE) of every kind that cannot
// hold the keyboard. A keyboard kept in memory instead would take the change
// and lose it, and keymap.bin would follow it: the command is refused as a
// usage error that names the file, and every file keeps its bytes.
enum class KeyboardFile {
    Empty,
    Truncated,
    OneByte,
    Random,
    Folder,
    Fifo,
    DanglingLink,
    LinkToDevice,
    ReadOnly,         // mode 444, run as nobody
    InReadOnlyFolder, // a sound image in a folder of mode 555, run as nobody
    Keymap,           // the state file keymap.bin, under another name
    MacroDefine,      // the state file MacroDefine.bin
};

class SimulatedKeyboardFileKinds : public ::testing::TestWithParam<KeyboardFile> {
protected:
    std::string state() const { return m_folder.file("state"); }
    std::string keymap() const { return state() + "/" + kKeymapFileName; }
    std::string macros() const { return state() + "/" + kMacroFileName; }

    // Makes the file of the kind and returns the name given on the command line.
    std::string Make(KeyboardFile kind)
    {
        const std::string file = m_folder.file("k.bin");
        const DeviceConfig factory = SimulatedKeyboard::FactorySettings();
        const auto image = factory.bytes();
        switch (kind) {
        case KeyboardFile::Empty: WriteBytes(file, {}); break;
        case KeyboardFile::Truncated: WriteBytes(file, image.first(DeviceConfig::kSize / 2)); break;
        case KeyboardFile::OneByte: WriteBytes(file, image.first(1)); break;
        case KeyboardFile::Random: WriteBytes(file, test::RandomBytes(DeviceConfig::kSize, 11)); break;
        case KeyboardFile::Folder: fs::create_directory(file); break;
        case KeyboardFile::Fifo: EXPECT_EQ(::mkfifo(file.c_str(), 0644), 0); break;
        case KeyboardFile::DanglingLink: fs::create_symlink(m_folder.file("nowhere/k.bin"), file); break;
        case KeyboardFile::LinkToDevice: fs::create_symlink("/dev/null", file); break;
        case KeyboardFile::ReadOnly:
            WriteBytes(file, image);
            ::chmod(file.c_str(), 0444);
            break;
        case KeyboardFile::InReadOnlyFolder: {
            fs::create_directory(m_folder.file("locked"));
            const std::string inside = m_folder.file("locked/k.bin");
            WriteBytes(inside, image);
            ::chmod(m_folder.file("locked").c_str(), 0555);
            return inside;
        }
        case KeyboardFile::Keymap: return state() + "/./" + kKeymapFileName;
        case KeyboardFile::MacroDefine: return macros();
        }
        return file;
    }

    TempFolder m_folder;
};

TEST_P(SimulatedKeyboardFileKinds, AChangeIsRefusedAndEveryFileKeepsItsBytes)
{
    const KeyboardFile kind = GetParam();
    fs::create_directory(state());
    // keymap.bin holds a key record of an earlier change and an image that
    // is not the factory one, so that a wiped file would show.
    DeviceConfig earlier = SimulatedKeyboard::FactorySettings();
    earlier.setLightSpeed(7);
    KeyAssignmentTable records {};
    records[12].setCategory(1);
    records[12].values()[0] = 0xA2;
    records[12].setValueCount(1);
    ASSERT_TRUE(SaveKeymapFile(keymap(), earlier, records));
    auto table = std::make_unique<MacroTable>();
    (*table)[0].setName(u"copy");
    ASSERT_TRUE(SaveMacroTable(macros(), *table));
    const std::string file = Make(kind);
    const Snapshot before = Take(file);
    const auto keymapBefore = ReadBytes(keymap());
    const auto macrosBefore = ReadBytes(macros());

    test::RunOptions options;
    options.watchdog = std::chrono::seconds(20);
    if (::geteuid() == 0) {
        // nobody runs the program (root may write anything); every file is
        // its own, so that each kind is refused for what it is.
        options.dropPrivileges = true;
        for (const auto& entry : fs::recursive_directory_iterator(m_folder.path()))
            ::lchown(entry.path().c_str(), test::kNobody, test::kNobody);
        ::lchown(m_folder.path().c_str(), test::kNobody, test::kNobody);
    }
    const ProgramRun run = test::RunProgram(VARKELCTL_PATH, {"--simulate=" + file, "set", "speed", "2"}, m_folder.path(),
                                            {{"VARKEL_STATE_DIR", state()}, {"XDG_RUNTIME_DIR", m_folder.path()}},
                                            {"VARKEL_WIRE_LOG"}, options);

    ASSERT_FALSE(run.hung) << "no answer within the watchdog's time";
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(file));
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(Take(file), before);
    EXPECT_EQ(ReadBytes(keymap()), keymapBefore);
    EXPECT_EQ(ReadBytes(macros()), macrosBefore);
    EXPECT_FALSE(fs::exists(m_folder.file("nowhere"))) << "the link's target was created";
    ::chmod(m_folder.file("locked").c_str(), 0755);
    for (const auto& entry : fs::recursive_directory_iterator(m_folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

std::string KindName(const ::testing::TestParamInfo<KeyboardFile>& info)
{
    constexpr const char* kNames[] = {"Empty",        "Truncated",    "OneByte",  "Random",
                                      "Folder",       "Fifo",         "DanglingLink", "LinkToDevice",
                                      "ReadOnly",     "InReadOnlyFolder", "Keymap", "MacroDefine"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SimulatedKeyboardFileKinds,
                         ::testing::Values(KeyboardFile::Empty, KeyboardFile::Truncated, KeyboardFile::OneByte,
                                           KeyboardFile::Random, KeyboardFile::Folder, KeyboardFile::Fifo,
                                           KeyboardFile::DanglingLink, KeyboardFile::LinkToDevice, KeyboardFile::ReadOnly,
                                           KeyboardFile::InReadOnlyFolder, KeyboardFile::Keymap, KeyboardFile::MacroDefine),
                         KindName);

} // namespace
} // namespace varkel
