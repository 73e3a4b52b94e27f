// varkelctl as it starts: a small front without Qt. A command that goes to
// the running tool is passed to its bus service here, over sd-bus, and its
// answer printed, so that a status from a script or a panel costs little
// more than the round trip. Everything else (the direct run, following,
// a device option of this run's own) is done by the whole varkelctl
// (main.cpp), which this process becomes with the same command line.

#include "cli/CtlCommand.h"
#include "cli/CtlExecute.h"
#include "cli/CtlRoute.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace varkel::cli {

namespace {

// The service's names (src/service/io.github.varkel.Varkel1.xml).
constexpr const char* kService = "io.github.varkel.Varkel1";
constexpr const char* kObject = "/io/github/varkel/Varkel1";
constexpr const char* kInterface = "io.github.varkel.Varkel1";
constexpr const char* kBusyError = "io.github.varkel.Varkel1.Error.Busy";
// As the whole varkelctl waits (ServiceClient.cpp): which keyboard is
// served is answered at once, the longest command takes seconds.
constexpr uint64_t kServedTimeoutUs = 5'000'000;
constexpr uint64_t kCallTimeoutUs = 120'000'000;

// The session bus of this process, connected when first asked.
class SessionBus {
public:
    SessionBus() = default;
    ~SessionBus() { Close(); }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The keyboard the running tool serves; nullopt: no bus or no tool.
    std::optional<std::string> Served()
    {
        if (!Connected())
            return std::nullopt;
        Reply reply;
        Call(reply, "ServedKeyboard", kServedTimeoutUs, [](sd_bus_message*) { return 0; });
        const char* file = nullptr;
        if (reply.result < 0 || sd_bus_message_read(reply.message, "s", &file) < 0 || !file)
            return std::nullopt;
        return std::string(file);
    }

    RunningToolAnswer Run(std::span<const std::string> args, const std::string& folder)
    {
        RunningToolAnswer answer;
        answer.call = RunningToolAnswer::Call::NoTool;
        if (!Connected())
            return answer;
        std::vector<char*> words;
        for (const std::string& arg : args)
            words.push_back(const_cast<char*>(arg.c_str()));
        words.push_back(nullptr);
        Reply reply;
        Call(reply, "RunCommand", kCallTimeoutUs, [&](sd_bus_message* call) {
            const int appended = sd_bus_message_append_strv(call, words.data());
            return appended < 0 ? appended : sd_bus_message_append(call, "s", folder.c_str());
        });
        int32_t status = 0;
        const char* out = nullptr;
        const char* err = nullptr;
        if (reply.result >= 0 && sd_bus_message_read(reply.message, "iss", &status, &out, &err) >= 0) {
            answer.call = RunningToolAnswer::Call::Answered;
            answer.exitStatus = status;
            answer.out = out;
            answer.err = err;
            return answer;
        }
        // No owner of the name, or one that serves another user: no tool serves this one.
        if (sd_bus_error_has_names(&reply.error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                   SD_BUS_ERROR_ACCESS_DENIED))
            return answer;
        answer.call = sd_bus_error_has_name(&reply.error, kBusyError) ? RunningToolAnswer::Call::Busy
                                                                      : RunningToolAnswer::Call::Lost;
        if (sd_bus_error_is_set(&reply.error))
            answer.why = reply.error.message && *reply.error.message ? reply.error.message : reply.error.name;
        else
            answer.why = reply.result < 0 ? std::strerror(-reply.result) : "the answer was not understood";
        return answer;
    }

    // Before this process becomes the whole varkelctl, which connects itself.
    void Close() { m_bus = sd_bus_flush_close_unref(m_bus); }

private:
    // The session bus as the whole varkelctl finds it: the address in the
    // environment, or the user's socket in the runtime folder.
    bool Connected()
    {
        if (!m_bus && sd_bus_open_user(&m_bus) < 0)
            m_bus = nullptr;
        return m_bus != nullptr;
    }

    struct Reply {
        int result = 0;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* message = nullptr;
        Reply() = default;
        ~Reply()
        {
            sd_bus_error_free(&error);
            sd_bus_message_unref(message);
        }
        Reply(const Reply&) = delete;
        Reply& operator=(const Reply&) = delete;
    };

    template <typename Arguments>
    void Call(Reply& reply, const char* method, uint64_t timeoutUs, Arguments append)
    {
        sd_bus_message* call = nullptr;
        reply.result = sd_bus_message_new_method_call(m_bus, &call, kService, kObject, kInterface, method);
        // Only a running tool is asked: the bus starts none for this call.
        if (reply.result >= 0)
            reply.result = sd_bus_message_set_auto_start(call, 0);
        if (reply.result >= 0)
            reply.result = append(call);
        if (reply.result >= 0)
            reply.result = sd_bus_call(m_bus, call, timeoutUs, &reply.error, &reply.message);
        sd_bus_message_unref(call);
    }

    sd_bus* m_bus = nullptr;
};

// The whole varkelctl: beside this program in the build, in libexec when installed.
std::filesystem::path WholeProgram()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::path() : self.parent_path();
    for (const std::filesystem::path& candidate :
         {folder / "varkelctl-full", folder / ".." / "libexec" / "varkel" / "varkelctl-full"}) {
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

} // namespace varkel::cli

int main(int argc, char** argv)
{
    using namespace varkel::cli;
    const std::vector<std::string> args(argv + 1, argv + argc);
    SessionBus bus;
    std::optional<int> status;
    {
        // As the whole varkelctl prints: every line through Printable.
        PrintableLines outLines(std::cout);
        PrintableLines errLines(std::cerr);
        std::ostream out(&outLines);
        std::ostream err(&errLines);
        const Io io {out, err};
        const char* wireLog = std::getenv("VARKEL_WIRE_LOG");
        const ParseResult parsed = ParseCommandLine(args, wireLog ? wireLog : "");
        if (!parsed)
            status = io.Fail(ExitStatus::Usage, parsed.error);
        else if (const auto answered = AnswerWithoutCommand(parsed.invocation, out))
            status = answered;
        else if (parsed.invocation.command != CommandKind::Follow)
            status = RunAtRunningTool(parsed.invocation, args,
                                      io, {[&bus] { return bus.Served(); },
                                           [&bus](std::span<const std::string> words, const std::string& folder) {
                                               return bus.Run(words, folder);
                                           }});
    }
    if (status)
        return AfterOutputClosed(*status);

    bus.Close();
    const std::filesystem::path whole = WholeProgram();
    if (!whole.empty())
        ::execv(whole.c_str(), argv);
    std::cerr << "varkelctl: the rest of varkelctl (varkelctl-full) "
              << (whole.empty() ? std::string("is not installed beside it") : "could not be started: " + std::string(std::strerror(errno)))
              << "\n";
    return static_cast<int>(ExitStatus::NoKeyboard);
}
