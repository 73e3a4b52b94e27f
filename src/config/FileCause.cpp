/*
 * Turns a FileCause value into a sentence a window can show. SentenceOf picks a translatable
 * sentence for each kind, and an optional argument to fill its "%1" slot. For system errors it
 * first asks SystemSentence for a fixed wording and otherwise falls back to a sentence that names
 * the error number. ChineseSentence fills in the argument without translating.
 */
#include "config/FileCause.h"

#include "config/ShownText.h"

#include <cerrno>

namespace varkel {

namespace {

// The system's reasons a user meets with files; any other is named by its number.
const char* SystemSentence(int error)
{
    // Related error numbers share one sentence, such as EACCES with EPERM and EMFILE with ENFILE;
    // returning nullptr sends SentenceOf to its numbered fallback.
    switch (error) {
    case EACCES:
    case EPERM: return VARKEL_TEXT("FileCause", "系统拒绝访问：没有所需的权限。");
    case ENOENT: return VARKEL_TEXT("FileCause", "文件或文件夹不存在。");
    case ENOTDIR: return VARKEL_TEXT("FileCause", "路径中有一部分不是文件夹。");
    case EISDIR: return VARKEL_TEXT("FileCause", "这是一个文件夹，不是文件。");
    case EROFS: return VARKEL_TEXT("FileCause", "文件所在的磁盘是只读的。");
    case ENOSPC: return VARKEL_TEXT("FileCause", "磁盘已满。");
    case EDQUOT: return VARKEL_TEXT("FileCause", "磁盘配额已用完。");
    case EIO: return VARKEL_TEXT("FileCause", "读写磁盘时出错。");
    case ELOOP: return VARKEL_TEXT("FileCause", "符号链接太多，或者形成了循环。");
    case ENAMETOOLONG: return VARKEL_TEXT("FileCause", "路径太长。");
    case EMFILE:
    case ENFILE: return VARKEL_TEXT("FileCause", "打开的文件太多。");
    case EBUSY:
    case ETXTBSY: return VARKEL_TEXT("FileCause", "文件正被占用。");
    case EEXIST: return VARKEL_TEXT("FileCause", "同名的文件已经存在。");
    case ENOMEM: return VARKEL_TEXT("FileCause", "内存不足。");
    case EFBIG: return VARKEL_TEXT("FileCause", "文件太大。");
    default: return nullptr;
    }
}

} // namespace

// The file name stays empty, since only OwnFile causes use it.
FileCause SystemCause(int error) { return {FileCauseKind::System, error, {}}; }

CauseSentence SentenceOf(const FileCause& cause)
{
    switch (cause.kind) {
    case FileCauseKind::None: return {};
    case FileCauseKind::System:
        if (const char* text = SystemSentence(cause.error))
            return {text, {}};
        // For an unlisted error such as 71, the text keeps "%1" and the argument is "71".
        return {VARKEL_TEXT("FileCause", "系统报告了错误 %1。"), std::to_string(cause.error)};
    case FileCauseKind::Folder: return {VARKEL_TEXT("FileCause", "这是一个文件夹，不是普通文件。"), {}};
    case FileCauseKind::Fifo: return {VARKEL_TEXT("FileCause", "这是一个管道（FIFO），不是普通文件。"), {}};
    case FileCauseKind::CharacterDevice: return {VARKEL_TEXT("FileCause", "这是一个字符设备，不是普通文件。"), {}};
    case FileCauseKind::BlockDevice: return {VARKEL_TEXT("FileCause", "这是一个块设备，不是普通文件。"), {}};
    case FileCauseKind::Socket: return {VARKEL_TEXT("FileCause", "这是一个套接字，不是普通文件。"), {}};
    case FileCauseKind::NotRegular: return {VARKEL_TEXT("FileCause", "这不是普通文件。"), {}};
    case FileCauseKind::DanglingLink: return {VARKEL_TEXT("FileCause", "这是一个符号链接，它指向的文件不存在。"), {}};
    // The argument here is the clashing file's name, not an error number.
    case FileCauseKind::OwnFile: return {VARKEL_TEXT("FileCause", "这是 Varkel 自己的文件（%1），不能被覆盖。"), cause.file};
    case FileCauseKind::AppearedMeanwhile: return {VARKEL_TEXT("FileCause", "保存期间出现了同名的文件。"), {}};
    case FileCauseKind::ForeignContent:
        return {VARKEL_TEXT("FileCause", "其中的值不是 Varkel 写入的，所以既不采用，也不覆盖。"), {}};
    }
    // Reached only when kind holds a value outside the enumerators, and treated like None.
    return {};
}

std::string ChineseSentence(const FileCause& cause)
{
    const CauseSentence sentence = SentenceOf(cause);
    std::string text = sentence.text;
    // Only the first "%1" is replaced; a None cause gives an empty string.
    if (const auto at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, sentence.argument);
    return text;
}

} // namespace varkel
