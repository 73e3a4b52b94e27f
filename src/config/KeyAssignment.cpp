/*
 * Reads and writes a record's action path as UTF-16LE characters from offset 260, bounded by 255
 * characters and a zero terminator.
 */
#include "config/KeyAssignment.h"

#include "config/Bytes.h"

#include <algorithm>

namespace varkel {

std::u16string KeyAssignment::actionPath() const
{
    std::u16string path;
    for (std::size_t i = 0; i < kPathCharacters; ++i) {
        const char16_t c = GetLe16(m_bytes, kActionPath + 2 * i);
        if (c == 0)
            break;
        path.push_back(c);
    }
    return path;
}

bool KeyAssignment::setActionPath(std::u16string_view path)
{
    if (path.size() > kPathCharacters)
        return false;
    // Zeroing the whole tail first writes the terminator and clears any longer old path.
    std::fill(m_bytes.begin() + kActionPath, m_bytes.end(), 0);
    for (std::size_t i = 0; i < path.size(); ++i)
        PutLe16(m_bytes, kActionPath + 2 * i, path[i]);
    return true;
}

} // namespace varkel
