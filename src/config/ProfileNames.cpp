/*
 * Checks, names and numbers profiles whose names become file names in the profile folder.
 * CheckProfileName vets a typed name before ProfileFileName appends the ".bin" extension, and
 * ProfileRowText strips that extension again for the list, so a checked name and its row text
 * match. NewProfileName and CopyProfileName try candidates through the caller's NameTaken until
 * one is free.
 */
#include "config/ProfileNames.h"

#include "config/SettingsFiles.h"
#include "config/Utf.h"

namespace varkel {

namespace {

// C0 controls and DEL, and the C1 controls U+0080..U+009F in their UTF-8 form
// (0xC2 0x80..0x9F).
bool HasControlCharacter(std::string_view name)
{
    // Only the byte after 0xC2 is needed to spot a C1 control; CheckProfileName runs this after
    // its UTF-8 check, so that byte is always a continuation byte.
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
    // The checks run in this order and only the first that fails is reported, so "../x" gives
    // Slash and "" gives Empty.
    if (name.empty())
        return NameProblem::Empty;
    if (name == "." || name == "..")
        return NameProblem::DotName;
    if (name.find('/') != std::string_view::npos)
        return NameProblem::Slash;
    if (!Utf16FromUtf8(name))
        return NameProblem::NotUtf8;
    if (HasControlCharacter(name))
        return NameProblem::ControlCharacter;
    if (name.ends_with(kProfileExtension))
        return NameProblem::EndsInExtension;
    // With the four-byte extension a name may have at most 251 bytes: 251 gives a 255-byte file
    // name and passes, 252 gives TooLong.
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
    case NameProblem::NotUtf8: return "a profile name must be valid UTF-8";
    case NameProblem::ControlCharacter: return "a profile name cannot contain control characters";
    case NameProblem::EndsInExtension: return "a profile name cannot end in \".bin\" (its file gets that ending anyway)";
    case NameProblem::TooLong:
        return "the name is too long (a file name has at most " + std::to_string(kLongestFileName) + " bytes)";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::string ProfileFileName(std::string_view name) { return std::string(name) + kProfileExtension; }

std::string ProfileRowText(std::string_view fileName)
{
    // Only one final extension is removed: "a.bin.bin" gives "a.bin", and a name without it comes
    // back whole.
    if (fileName.ends_with(kProfileExtension))
        fileName.remove_suffix(std::string_view(kProfileExtension).size());
    return std::string(fileName);
}

std::string NewProfileName(const NameTaken& taken)
{
    for (int i = 1;; ++i) {
        const std::string number = std::to_string(i);
        // For i = 3 the candidate is Profile_3, and for i = 12 it is Profile012.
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
    // The numbered forms start at 1 and the first free one wins, so with the plain copy name and
    // its " 1" form taken, the result ends in " 2".
    for (int k = 1;; ++k) {
        std::string candidate = base + " " + std::to_string(k);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace varkel
