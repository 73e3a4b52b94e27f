#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace varkel {

// The profile manager keeps at most this many profiles; a seventh file in the
// folder is not listed.
inline constexpr std::size_t kMostProfiles = 6;

// A profile name comes from outside (typed into the list, a file name, a
// command line) and becomes part of a path, so it is checked before use.
enum class NameProblem : uint8_t {
    None,
    Empty,
    DotName,          // "." or ".."
    Slash,            // would reach into another folder
    NotUtf8,          // no listing, window or JSON could show it
    ControlCharacter, // unprintable, and unreadable in any listing
    EndsInExtension,  // "x.bin" would be the file x.bin.bin, and varkelctl takes it for a file
    TooLong,          // the file name would exceed the file system's limit
};

// Checks a name as typed; the file name it gives (ProfileFileName) must fit.
NameProblem CheckProfileName(std::string_view name);
// The problem in words, for messages.
std::string DescribeNameProblem(NameProblem problem);

// The longest file name the folder's file systems take, in bytes.
inline constexpr std::size_t kLongestFileName = 255;

// The file of a profile: its name with ".bin" appended, whatever the name
// holds, so that every name gives a file the list shows under that name.
std::string ProfileFileName(std::string_view name);

// The row text of a profile file: its name without the final ".bin". Two
// files never share a row text.
std::string ProfileRowText(std::string_view fileName);

// Whether a candidate name is in use: a listed row, or a file that exists.
using NameTaken = std::function<bool(const std::string&)>;

// The name New gives: the first of Profile_1, Profile_2, ... not taken
// (Profile010 and Profile100 forms beyond nine, never reached with six rows).
std::string NewProfileName(const NameTaken& taken);

// The name Copy gives: "复制 NAME", then "复制 NAME 1", "复制 NAME 2", ...
std::string CopyProfileName(std::string_view source, const NameTaken& taken);

} // namespace varkel
