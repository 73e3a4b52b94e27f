#pragma once

#include "cli/CtlCommand.h"
#include "cli/CtlReport.h"
#include "config/ProfileFolder.h"
#include "config/SettingsFiles.h"
#include "config/Text.h"
#include "session/EditSession.h"

#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

namespace varkel::cli {

// Passes whole lines on to `target`, each through Printable: whatever a
// report or a message holds, no control character reaches the terminal.
// Escapes the text holds already (Printable's, JSON's) stay as they are; a
// name or path is still made printable where it is put into its line, so
// that a line break in it cannot pass for the end of the line.
class PrintableLines final : public std::streambuf {
public:
    explicit PrintableLines(std::ostream& target) : m_target(target) { }
    ~PrintableLines() override { (void)sync(); }
    PrintableLines(const PrintableLines&) = delete;
    PrintableLines& operator=(const PrintableLines&) = delete;

protected:
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        if (c == '\n')
            PassLine(true);
        else
            m_line.push_back(c);
        return ch;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        for (std::streamsize i = 0; i < count; ++i)
            (void)overflow(traits_type::to_int_type(text[i]));
        return count;
    }
    int sync() override
    {
        if (!m_line.empty())
            PassLine(false);
        m_target.flush();
        return m_target ? 0 : -1;
    }

private:
    void PassLine(bool ended)
    {
        m_target << Printable(m_line, Backslash::Keep);
        if (ended)
            m_target << '\n';
        m_line.clear();
    }

    std::ostream& m_target;
    std::string m_line;
};

// Where a command's report and messages go.
struct Io {
    std::ostream& out;
    std::ostream& err;

    int Fail(ExitStatus status, const std::string& message) const;
    void Warn(const std::string& message) const;
};

// `--help` and `--version`, answered before any keyboard, bus or file is
// looked at: their exit status; nullopt for every other command.
std::optional<int> AnswerWithoutCommand(const Invocation& invocation, std::ostream& out);

// "the keyboard stopped answering during DURING (why, command 0x..)".
std::string TransferFailure(std::string_view during, const TransferResult& result);

// The part of a command that works on an opened editing session and the
// keyboard: the direct run (which holds the lock and its own link) and the
// running tool's bus service (over the window's session and link) both run
// a command through it, so both give the same reports, messages and exit
// statuses.
class CommandOnSession {
public:
    struct Place {
        std::string stateFolder;            // keymap.bin, MacroDefine.bin and Configure, ending in '/'
        std::vector<std::string> toolFiles; // every file of the tool, none of which is ever a profile
        // A relative file named on the command line (a profile file) is
        // taken from here; empty: the process's own folder. Messages show
        // the file as it was typed.
        std::string callerFolder;
    };

    CommandOnSession(const Invocation& invocation, EditSession& session, Place place, const Io& io);

    // Checks that need the files only; the exit status when refused.
    std::optional<int> CheckBeforeKeyboard();
    // `macros` and the commands on the profile folder alone: their exit
    // status; nullopt for a command that needs the keyboard.
    std::optional<int> RunWithoutKeyboard();
    // Warns of a keymap.bin that is left alone (a command that reaches the keyboard).
    void WarnOfUnusableKeymap();
    // Puts back what an unfinished macro command left on the keyboard.
    int PutBackUnsentMacroChange(KeyboardAccess keyboard);
    // The command itself, once the session holds what the keyboard holds.
    int Execute(KeyboardAccess keyboard, const KeyboardFacts& facts);

private:
    std::string StatePath(const char* name) const { return m_place.stateFolder + name; }
    std::string FileAt(const std::string& typed) const;
    ProfileFolder Profiles() const { return ProfileFolder(m_place.stateFolder + kProfileFolderName, m_place.toolFiles); }
    void ReportKeymap(FileWrite keymap);
    int WriteBackAndSave(KeyboardAccess keyboard, const std::string& what);
    int RunKey(KeyboardAccess keyboard);
    int RunReset(KeyboardAccess keyboard);
    int RunProfileLoad(KeyboardAccess keyboard);
    int RunMacro(KeyboardAccess keyboard);
    int RunProfileNewOrSave();

    const Invocation& m_invocation;
    EditSession& m_session;
    Place m_place;
    const Io& m_io;
    std::string m_profilePath; // profile load: the file, by path (as typed) or by name
};

// The running tool runs a client's command line on its own session and
// keyboard: parsed as varkelctl parses it, with PC-action paths and profile
// files taken from the client's folder, and run apart from the window's
// unsaved edits (EditSession::RunApartFromEdits).
struct ServedSession {
    EditSession& session;
    KeyboardAccess keyboard;
    CommandOnSession::Place place;
    // The served keyboard as status shows it; a --simulate of the client
    // names its file as the client typed it.
    std::string connection; // "hidraw" or "simulated"
    std::string device;
};
// Output and messages go through PrintableLines, as in the direct run.
int RunCommandOnSession(std::span<const std::string> args, const ServedSession& served, std::ostream& out,
                        std::ostream& err);

} // namespace varkel::cli
