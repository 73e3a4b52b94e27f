// Every #include "folder/..." under src/ must follow the layering table: a
// folder includes itself and the folders below it, never one above. A
// sub-folder (app/keymap/) counts as its top folder (app).

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Who may include whom, besides itself.
const std::map<std::string, std::set<std::string>> kMayInclude {
    {"config", {}},
    {"device", {"config"}},
    {"keyassign", {"config"}},
    {"macro", {"config", "keyassign"}},
    {"session", {"config", "device", "keyassign", "macro"}},
    {"platform", {"config", "device", "keyassign", "macro", "session"}},
    // The service runs varkelctl's commands for its clients (cli/CtlExecute.h).
    {"service", {"config", "device", "keyassign", "macro", "session", "platform", "cli"}},
    {"desktop", {"config", "session", "platform", "service"}},
    {"controls", {"config", "platform"}},
    {"app", {"config", "device", "keyassign", "macro", "session", "platform", "service", "desktop", "controls"}},
    {"cli", {"config", "device", "keyassign", "macro", "session", "platform", "service"}},
};

// Headers the build generates at the top of src/ (the version).
const std::set<std::string> kGeneratedTopLevel {"Version.h"};

struct Include {
    std::string file; // relative to src/
    int line;
    std::string target;
};

std::string TopFolder(const std::filesystem::path& relative) { return relative.begin()->string(); }

// The quoted name of an #include line ("  #  include \"x/y.h\""), if it is one.
std::optional<std::string> QuotedInclude(std::string_view line)
{
    auto skipBlanks = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipBlanks();
    if (!line.starts_with('#'))
        return std::nullopt;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with("include"))
        return std::nullopt;
    line.remove_prefix(7);
    skipBlanks();
    if (!line.starts_with('"'))
        return std::nullopt;
    line.remove_prefix(1);
    const auto end = line.find('"');
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(line.substr(0, end));
}

std::vector<Include> IncludesUnder(const std::filesystem::path& src)
{
    std::vector<Include> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            if (const auto target = QuotedInclude(text))
                found.push_back({std::filesystem::relative(entry.path(), src).string(), number, *target});
        }
    }
    return found;
}

// The broken rules, one line each; empty when the tree keeps to the table.
std::vector<std::string> Violations(const std::filesystem::path& src)
{
    std::vector<std::string> broken;
    for (const Include& include : IncludesUnder(src)) {
        const std::filesystem::path from(include.file);
        const std::filesystem::path to(include.target);
        const std::string where = include.file + ":" + std::to_string(include.line) + " includes \"" + include.target + "\"";
        if (std::distance(from.begin(), from.end()) < 2) {
            broken.push_back(where + ": a source file outside the folders of the table");
            continue;
        }
        const std::string fromFolder = TopFolder(from);
        const auto rules = kMayInclude.find(fromFolder);
        if (rules == kMayInclude.end()) {
            broken.push_back(where + ": folder " + fromFolder + " is not in the table");
            continue;
        }
        if (std::distance(to.begin(), to.end()) < 2) {
            if (!kGeneratedTopLevel.contains(include.target))
                broken.push_back(where + ": includes name their folder (\"folder/File.h\")");
            continue;
        }
        const std::string toFolder = TopFolder(to);
        if (toFolder != fromFolder && !rules->second.contains(toFolder))
            broken.push_back(where + ": " + fromFolder + " may not include " + toFolder);
    }
    return broken;
}

TEST(IncludeTable, EveryIncludeUnderSrcFollowsTheLayers)
{
    const std::filesystem::path src = std::filesystem::path(VARKEL_SOURCE_DIR) / "src";
    ASSERT_TRUE(std::filesystem::is_directory(src)) << src;
    ASSERT_GT(IncludesUnder(src).size(), 100u); // the scan really sees the tree
    const auto broken = Violations(src);
    std::string list;
    for (const auto& line : broken)
        list += "\n  " + line;
    EXPECT_TRUE(broken.empty()) << "includes against the layering table:" << list;
}

// The check itself, on a small tree: an upward include and one from a
// sub-folder are caught, the allowed ones are not.
TEST(IncludeTable, CatchesUpwardIncludesAlsoFromSubFolders)
{
    const auto root = std::filesystem::temp_directory_path() / ("varkel-include-table-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    auto write = [&](const std::string& file, const std::string& text) {
        std::filesystem::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text;
    };
    write("config/A.h", "#include \"config/B.h\"\n#include <vector>\n");
    write("session/S.cpp", "#include \"device/D.h\"\n#include \"Version.h\"\n");
    write("device/D.h", "#include \"session/S.h\"\n");               // upward
    write("app/keymap/K.cpp", "#include \"cli/Ctl.h\"\n#include \"app/X.h\"\n"); // app may not include cli
    write("cli/C.cpp", "  #  include \"controls/BitWnd.h\"\n");         // cli may not include controls
    const auto broken = Violations(root);
    std::filesystem::remove_all(root);
    ASSERT_EQ(broken.size(), 3u);
    std::string all;
    for (const auto& line : broken)
        all += line + "\n";
    EXPECT_NE(all.find("device/D.h:1 includes \"session/S.h\": device may not include session"), std::string::npos) << all;
    EXPECT_NE(all.find("app/keymap/K.cpp:1 includes \"cli/Ctl.h\": app may not include cli"), std::string::npos) << all;
    EXPECT_NE(all.find("cli/C.cpp:1 includes \"controls/BitWnd.h\": cli may not include controls"), std::string::npos) << all;
}

} // namespace
