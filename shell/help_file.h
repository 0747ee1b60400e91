#pragma once
// The program's help: the help file "QUELM6.CHM" beside the program, opened
// with the desktop's viewer. Context is the topic's help context id; the
// viewer opens the file at its start.
#include <functional>

namespace quelm {

void ShowHelp(int Context);

// What answers ShowHelp: empty (the default) opens the help file. Returns the
// viewer it replaces, so a test can record the requests and put it back.
using HelpViewer = std::function<void(int Context)>;
HelpViewer SetHelpViewer(HelpViewer Viewer);

}  // namespace quelm
