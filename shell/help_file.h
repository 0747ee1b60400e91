#pragma once
// The program's help. A request names a help context id (shell/help_topics.h).
// The help file "QUELM6.CHM" beside the program, where one exists and the
// desktop has a viewer for it, is opened by that viewer; otherwise the user
// guide opens in the program's help window at the id's page and section.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/help_topics.h"

namespace quelm {

void ShowHelp(int Context);

// What answers ShowHelp: empty (the default) opens the help file or the
// guide. Returns the viewer it replaces, so a test can record the requests
// and put it back.
using HelpViewer = std::function<void(int Context)>;
HelpViewer SetHelpViewer(HelpViewer Viewer);

// The folders where the guide of a program in ProgramFolder may be, in the
// order they are tried: "guide" beside the program (a build folder, or a copy
// of the program with its guide), then the installed place relative to the
// program (../share/quelm/guide for bin/quelm).
std::vector<std::filesystem::path> GuideFolders(const std::filesystem::path& ProgramFolder);
// The first of those that holds the guide's first page.
std::optional<std::filesystem::path> FindGuide(const std::filesystem::path& ProgramFolder);
// The guide of the running program.
std::optional<std::filesystem::path> ProgramGuide();

// What "quelm --help" prints: the command line, its exit codes and where the
// running program's guide is.
std::string CommandLineUsage();

}  // namespace quelm
