#include "device/HidapiBackend.h"

#include "device/HidrawTransport.h"
#include "device/ReportDescriptor.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace varkel {

namespace {

// The kernel caps report descriptors at 4096 bytes.
constexpr std::size_t kMaxDescriptorSize = 4096;

bool IsHidrawName(std::string_view name)
{
    constexpr std::string_view prefix = "hidraw";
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
    const std::string message = HidErrorText(nullptr);
    if (::access(path.c_str(), R_OK | W_OK) != 0)
        return OpenResult<Channel>::Failure(ClassifyOpenErrno(errno), message);
    return OpenResult<Channel>::Failure(OpenError::Failed, message);
}

} // namespace

std::optional<HidrawSysfsFacts> ReadHidrawSysfs(const std::filesystem::path& classFolder, std::string_view devicePath)
{
    const std::string name = std::filesystem::path(devicePath).filename().string();
    if (!IsHidrawName(name))
        return std::nullopt;
    const std::filesystem::path device = classFolder / name / "device";
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(device, error);
    if (error)
        return std::nullopt;

    HidrawSysfsFacts facts;
    facts.instance = resolved.string();
    std::ifstream file(device / "report_descriptor", std::ios::binary);
    if (file) {
        facts.reportDescriptor.resize(kMaxDescriptorSize);
        file.read(reinterpret_cast<char*>(facts.reportDescriptor.data()), static_cast<std::streamsize>(kMaxDescriptorSize));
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
    HidDeviceHandle device(hid_open_path(info.path.c_str()));
    if (!device)
        return OpenFailure<CommandChannel>(info.path);
    const auto numbering = ParseReportDescriptor(info.reportDescriptor).numbered() ? ReportNumbering::Numbered : ReportNumbering::Unnumbered;
    return OpenResult<CommandChannel>::Opened(std::make_unique<HidCommandChannel>(std::move(device), numbering));
}

OpenResult<EventChannel> HidapiBackend::OpenEventChannel(const HidInterfaceInfo& info)
{
    // Opened as hidapi's hidraw backend opens it; read by the channel itself.
    const int node = ::open(info.path.c_str(), O_RDWR | O_CLOEXEC);
    if (node < 0) {
        const int cause = errno;
        return OpenResult<EventChannel>::Failure(ClassifyOpenErrno(cause), info.path + ": " + std::strerror(cause));
    }
    return OpenResult<EventChannel>::Opened(std::make_unique<HidEventChannel>(node));
}

} // namespace varkel
