#include "config/ProfileNames.h"

#include "config/SettingsFiles.h"

namespace varkel {

namespace {

// C0 controls and DEL, and the C1 controls U+0080..U+009F in their UTF-8 form
// (0xC2 0x80..0x9F).
bool HasControlCharacter(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

} // namespace

NameProblem CheckProfileName(std::string_view name)
{
    if (name.empty())
        return NameProblem::Empty;
    if (name == "." || name == "..")
        return NameProblem::DotName;
    if (name.find('/') != std::string_view::npos)
        return NameProblem::Slash;
    if (HasControlCharacter(name))
        return NameProblem::ControlCharacter;
    if (ProfileFileName(name).size() > kLongestFileName)
        return NameProblem::TooLong;
    return NameProblem::None;
}

std::string DescribeNameProblem(NameProblem problem)
{
    switch (problem) {
    case NameProblem::None: return "";
    case NameProblem::Empty: return "the name is empty";
    case NameProblem::DotName: return "\".\" and \"..\" are no profile names";
    case NameProblem::Slash: return "a profile name cannot contain '/'";
    case NameProblem::ControlCharacter: return "a profile name cannot contain control characters";
    case NameProblem::TooLong:
        return "the name is too long (a file name has at most " + std::to_string(kLongestFileName) + " bytes)";
    }
    return "";
}

std::string ProfileFileName(std::string_view text)
{
    std::string file(text);
    if (file.find(kProfileExtension) == std::string::npos)
        file += kProfileExtension;
    return file;
}

std::string ProfileRowText(std::string_view fileName)
{
    std::string text(fileName);
    const std::string_view extension = kProfileExtension;
    for (auto at = text.find(extension); at != std::string::npos; at = text.find(extension, at))
        text.erase(at, extension.size());
    return text;
}

std::string NewProfileName(const NameTaken& taken)
{
    for (int i = 1;; ++i) {
        const std::string number = std::to_string(i);
        const std::string candidate = i < 10 ? "Profile_" + number : i < 99 ? "Profile0" + number : "Profile" + number;
        if (!taken(candidate))
            return candidate;
    }
}

std::string CopyProfileName(std::string_view source, const NameTaken& taken)
{
    const std::string base = "复制 " + std::string(source);
    if (!taken(base))
        return base;
    for (int k = 1;; ++k) {
        std::string candidate = base + " " + std::to_string(k);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace varkel
