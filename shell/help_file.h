#pragma once
// The program's help: the help file "QUELM6.CHM" beside the program, opened
// with the desktop's viewer. Context is the topic's help context id; the
// viewer opens the file at its start.
namespace quelm {

void ShowHelp(int Context);

}  // namespace quelm
