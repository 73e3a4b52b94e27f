#pragma once

#include "config/FileIo.h"

#include <functional>
#include <string>
#include <string_view>

namespace varkel {

// The executable's folder with a trailing '/': pictures (png/...), VER.bin and
// the updater are found here.
std::string ProgramFolder();

// The folder of the tool's state files (keymap.bin, MacroDefine.bin and the
// profile folder Configure), with a trailing '/', created when missing unless
// `missing` says to leave it (a caller that only reads creates nothing):
// VARKEL_STATE_DIR when set; else the program folder when it is a portable
// copy (the pictures lie beside the executable and the folder is writable);
// else $XDG_DATA_HOME/varkel/ (~/.local/share/varkel/). An installed program
// (pictures in <prefix>/share/varkel) never writes beside itself, even as root.
std::string StateFolder(WhenMissing missing = WhenMissing::Create);

// The folder whose png/ holds the pictures in a language, with a trailing '/'.
// The pictures lie beside the executable in a build or a portable copy, else
// in the installed data folder (<prefix>/share/varkel/, found from the
// program folder). A language other than Chinese has its own set in a
// sub-folder (languageFolder, e.g. "en/"); where that set is missing the
// Chinese pictures are used.
std::string PictureRoot(std::string_view languageFolder);
std::string ChoosePictureRoot(const std::string& programFolder, const std::string& installedData,
                              std::string_view languageFolder,
                              const std::function<bool(const std::string&)>& isFolder);

// The decision itself, free of the environment so that it can be tested.
struct FolderFacts {
    std::string programFolder;
    bool portableCopy = false; // the pictures lie beside the executable and its folder is writable
    std::string stateDirOverride; // VARKEL_STATE_DIR, empty when unset
    std::string xdgDataHome;      // empty when unset
    std::string home;
};
std::string ChooseStateFolder(const FolderFacts& facts);

} // namespace varkel
