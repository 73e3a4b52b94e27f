#pragma once

// Marks a text that a window shows and that has a translation. The text itself
// is the Chinese original, so code that never translates (varkelctl, plain
// rules and their tests) sees it unchanged. lupdate collects it under its
// context as it does QT_TRANSLATE_NOOP (see translations/CMakeLists.txt), and
// the Qt side looks it up under the same context when it shows it.
#define VARKEL_TEXT(context, text) text

namespace varkel {

// The context of every text that is drawn through a display list.
inline constexpr const char* kDisplayTextContext = "Display";

} // namespace varkel
