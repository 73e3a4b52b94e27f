#pragma once

#include "config/FileIo.h"
#include "macro/MacroRecord.h"

#include <string>

namespace varkel {

inline constexpr const char* kMacroFileName = "MacroDefine.bin"; // state folder

// Loads MacroDefine.bin into the saved table: the table becomes zero and then
// takes up to 169860 bytes of the file (a short file leaves the rest zero). A
// missing file is created holding the zero table (with WhenMissing::Leave it
// is not created: Missing). A file that exists but cannot be read is left
// alone and the table stays zero.
[[nodiscard]] LoadStatus LoadMacroTable(const std::string& path, MacroTable& saved,
                                        WhenMissing missing = WhenMissing::Create);

// Replaces MacroDefine.bin with the whole table. Refused when it could not be
// written (or may not be: see ReplaceFile); the previous file is then unchanged.
[[nodiscard]] SaveResult SaveMacroTable(const std::string& path, const MacroTable& saved,
                                        const ReplaceOptions& options = {});

} // namespace varkel
