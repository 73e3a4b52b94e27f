#pragma once

#include <string>

namespace varkel {

// The executable's folder with a trailing '/': pictures (png/...), VER.bin and
// the updater are found here.
std::string ProgramFolder();

// The folder of the tool's state files (keymap.bin, MacroDefine.bin and the
// profile folder Configure), with a trailing '/', created when missing:
// VARKEL_STATE_DIR when set; else the program folder when it is writable (a
// portable copy); else $XDG_DATA_HOME/varkel/ (~/.local/share/varkel/).
std::string StateFolder();

// The decision itself, free of the environment so that it can be tested.
struct FolderFacts {
    std::string programFolder;
    bool programFolderWritable = false;
    std::string stateDirOverride; // VARKEL_STATE_DIR, empty when unset
    std::string xdgDataHome;      // empty when unset
    std::string home;
};
std::string ChooseStateFolder(const FolderFacts& facts);

} // namespace varkel
