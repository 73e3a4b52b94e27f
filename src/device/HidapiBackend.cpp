/*
 * Lists the keyboard's HID interfaces through hidapi, adds facts read from the hidraw class
 * folder, and opens command and event channels over them. Enumerate filters by the keyboard's ids,
 * drops duplicate paths, then fills each entry's instance and report descriptor from sysfs;
 * discovery and the numbering choice at open time rely on these. Each open first takes an
 * exclusive non-blocking flock on the node and wraps the channel together with that lock's
 * descriptor. A lock that another process holds fails the open as Busy.
 */
#include "device/HidapiBackend.h"

#include "config/FileIo.h"
#include "device/HidrawTransport.h"
#include "device/ReportDescriptor.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varkel {

namespace {

// The kernel caps report descriptors at 4096 bytes.
constexpr std::size_t kMaxDescriptorSize = 4096;

bool IsHidrawName(std::string_view name)
{
    constexpr std::string_view prefix = "hidraw";
    // Only "hidraw" followed by digits passes: "hidraw3" does, while "hidraw" and "hidrawX" do
    // not.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// hid_open_path keeps the message but not errno: ask the node itself why.
template<typename Channel>
OpenResult<Channel> OpenFailure(const std::string& path)
{
    // The message is taken before access() runs. Only a failing access check yields an errno worth
    // classifying; a node that passes the check fails as generic Failed.
    const std::string message = HidErrorText(nullptr);
    if (::access(path.c_str(), R_OK | W_OK) != 0)
        return OpenResult<Channel>::Failure(ClassifyOpenErrno(errno), message);
    return OpenResult<Channel>::Failure(OpenError::Failed, message);
}

// The keyboard's lock: an exclusive advisory lock on the interface's hidraw
// node, held as long as the channel is open. Every process that may open the
// node can take it, whatever its user or runtime folder, so two never
// interleave their transfers.
bool LockNode(const std::string& path, FileDescriptor& lock, OpenError& error)
{
    // A descriptor of its own, used only to hold the lock, so the lock does not depend on how the
    // channel opens the node.
    lock = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!lock.valid()) {
        error = ClassifyOpenErrno(errno);
        return false;
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK from a non-blocking flock means another process holds the lock.
        error = errno == EWOULDBLOCK ? OpenError::Busy : OpenError::Failed;
        return false;
    }
    return true;
}

template<typename Channel>
OpenResult<Channel> Busy(const std::string& path, OpenError error)
{
    // Only Busy gets the explanatory prefix; other causes carry just the path.
    return OpenResult<Channel>::Failure(error, error == OpenError::Busy ? "locked by another process: " + path : path);
}

// A channel together with the lock of its node.
class LockedCommandChannel final : public CommandChannel {
public:
    LockedCommandChannel(std::unique_ptr<CommandChannel> inner, FileDescriptor lock)
        : m_inner(std::move(inner)), m_lock(std::move(lock)) { }
    bool SetFeature(std::span<const uint8_t, kFrameSize> frame) override { return m_inner->SetFeature(frame); }
    bool GetFeature(std::span<uint8_t, kFrameSize> reply) override { return m_inner->GetFeature(reply); }
    bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override { return m_inner->WriteReport(packet); }
    ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override
    {
        return m_inner->ReadReport(packet, timeout);
    }
    std::size_t DiscardQueuedReports() override { return m_inner->DiscardQueuedReports(); }

private:
    std::unique_ptr<CommandChannel> m_inner; // closed before the lock goes
    FileDescriptor m_lock;
};

class LockedEventChannel final : public EventChannel {
public:
    LockedEventChannel(std::unique_ptr<EventChannel> inner, FileDescriptor lock)
        : m_inner(std::move(inner)), m_lock(std::move(lock)) { }
    ReadStatus ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout) override
    {
        return m_inner->ReadEvent(report, timeout);
    }
    void Interrupt() override { m_inner->Interrupt(); }

private:
    std::unique_ptr<EventChannel> m_inner;
    FileDescriptor m_lock;
};

} // namespace

std::optional<HidrawSysfsFacts> ReadHidrawSysfs(const std::filesystem::path& classFolder, std::string_view devicePath)
{
    // Only the file name is used: "/dev/hidraw3" gives "hidraw3", looked up under
    // classFolder/hidraw3/device.
    const std::string name = std::filesystem::path(devicePath).filename().string();
    if (!IsHidrawName(name))
        return std::nullopt;
    const std::filesystem::path device = classFolder / name / "device";
    std::error_code error;
    // The resolved sysfs location of the device serves as the instance. If it cannot be resolved,
    // the node yields no facts at all.
    const std::filesystem::path resolved = std::filesystem::canonical(device, error);
    if (error)
        return std::nullopt;

    HidrawSysfsFacts facts;
    facts.instance = resolved.string();
    std::ifstream file(device / "report_descriptor", std::ios::binary);
    // Without a readable descriptor file, the instance is still reported and the descriptor stays
    // empty.
    if (file) {
        facts.reportDescriptor.resize(kMaxDescriptorSize);
        file.read(reinterpret_cast<char*>(facts.reportDescriptor.data()), static_cast<std::streamsize>(kMaxDescriptorSize));
        // gcount trims the buffer to the bytes actually read, up to the cap.
        facts.reportDescriptor.resize(static_cast<std::size_t>(file.gcount()));
    }
    return facts;
}

HidapiBackend::HidapiBackend()
{
    // Once, before any thread opens a device.
    (void)hid_init();
}

HidapiBackend::~HidapiBackend() = default;

std::vector<HidInterfaceInfo> HidapiBackend::Enumerate()
{
    std::vector<HidInterfaceInfo> listed;
    hid_device_info* list = hid_enumerate(kKeyboardVendorId, kKeyboardProductId);
    for (const hid_device_info* entry = list; entry; entry = entry->next) {
        // Entries without a path cannot be opened and are skipped.
        if (!entry->path)
            continue;
        HidInterfaceInfo info;
        info.path = entry->path;
        info.vendorId = entry->vendor_id;
        info.productId = entry->product_id;
        info.interfaceNumber = entry->interface_number;
        listed.push_back(std::move(info));
    }
    hid_free_enumeration(list);

    // Duplicates are removed first, so each node's sysfs folder is read once.
    std::vector<HidInterfaceInfo> interfaces = UniqueByPath(std::move(listed));
    for (auto& info : interfaces) {
        if (auto facts = ReadHidrawSysfs(std::filesystem::path(kHidrawClassFolder), info.path)) {
            info.instance = std::move(facts->instance);
            info.reportDescriptor = std::move(facts->reportDescriptor);
        }
    }
    return interfaces;
}

OpenResult<CommandChannel> HidapiBackend::OpenCommandChannel(const HidInterfaceInfo& info)
{
    FileDescriptor lock;
    // The lock comes before hid_open_path, so a second process fails as Busy without opening the
    // device.
    if (OpenError error = OpenError::None; !LockNode(info.path, lock, error))
        return Busy<CommandChannel>(info.path, error);
    HidDeviceHandle device(hid_open_path(info.path.c_str()));
    if (!device)
        return OpenFailure<CommandChannel>(info.path);
    // The numbering comes from the descriptor read at enumeration. An empty descriptor gives
    // whatever numbered() reports for it.
    const auto numbering = ParseReportDescriptor(info.reportDescriptor).numbered() ? ReportNumbering::Numbered : ReportNumbering::Unnumbered;
    return OpenResult<CommandChannel>::Opened(std::make_unique<LockedCommandChannel>(
        std::make_unique<HidCommandChannel>(std::move(device), numbering), std::move(lock)));
}

OpenResult<EventChannel> HidapiBackend::OpenEventChannel(const HidInterfaceInfo& info)
{
    FileDescriptor lock;
    if (OpenError error = OpenError::None; !LockNode(info.path, lock, error))
        return Busy<EventChannel>(info.path, error);
    // Opened as hidapi's hidraw backend opens it; read by the channel itself.
    const int node = ::open(info.path.c_str(), O_RDWR | O_CLOEXEC);
    if (node < 0) {
        // errno is saved at once, before any further call can overwrite it.
        const int cause = errno;
        return OpenResult<EventChannel>::Failure(ClassifyOpenErrno(cause), info.path + ": " + std::strerror(cause));
    }
    return OpenResult<EventChannel>::Opened(
        std::make_unique<LockedEventChannel>(std::make_unique<HidEventChannel>(node), std::move(lock)));
}

} // namespace varkel
