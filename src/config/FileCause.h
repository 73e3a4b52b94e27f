#pragma once

#include <cstdint>
#include <string>

namespace varkel {

// Why a file cannot be used, kept as a value until it is shown: windows show
// it in their language, and the terminal tool in its words.
enum class FileCauseKind : uint8_t {
    None,              // nothing is wrong
    System,            // the system refused; `error` is its error number
    Folder,            // a folder where a file belongs
    Fifo,              // a FIFO where a file belongs
    CharacterDevice,   // a character device where a file belongs
    BlockDevice,       // a block device where a file belongs
    Socket,            // a socket where a file belongs
    NotRegular,        // something else that is not a regular file
    DanglingLink,      // a symbolic link to nothing
    OwnFile,           // one of the tool's own files (`file` names it)
    AppearedMeanwhile, // a file of that name appeared while it was made
    ForeignContent,    // it holds values this tool never writes
};

struct FileCause {
    FileCauseKind kind = FileCauseKind::None;
    int error = 0;    // System: the error number
    std::string file; // OwnFile: which one

    explicit operator bool() const { return kind != FileCauseKind::None; }
    bool operator==(const FileCause&) const = default;
};

FileCause SystemCause(int error);

// A cause as a whole sentence, as a window shows it: `text` is the sentence
// in the tool's own language (Chinese), marked for translation under
// kFileCauseContext; where it holds "%1", `argument` goes there (the error
// number, or the file).
struct CauseSentence {
    const char* text = "";
    std::string argument;
};
inline constexpr const char* kFileCauseContext = "FileCause";
CauseSentence SentenceOf(const FileCause& cause);

// The sentence untranslated, with its argument in place.
std::string ChineseSentence(const FileCause& cause);

} // namespace varkel
