#pragma once
// The current user's home folder and the XDG base folders below it. Read from the environment
// on every call, so tests can point them at temporary folders.

#include <filesystem>

namespace quillmar::xdg {

// $HOME when set and not empty, else the password database's entry, else "/".
std::filesystem::path homeFolder();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. Relative values are invalid
// by the XDG rules and are ignored.
std::filesystem::path dataHome();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::filesystem::path configHome();

}  // namespace quillmar::xdg
