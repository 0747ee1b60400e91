#pragma once
// A new file under the first free name of a numbered series: Base + Ext, then
// Base + "1" + Ext, Base + "2" + Ext, ... Each name is taken with an exclusive
// create, so a file that appears between the test and the create (another
// run, another program) is never overwritten: the next number is tried.
#include <string>

namespace quelm {

// The descriptor of the new, empty file (open for writing; the caller closes
// it), with its name in Name. -1 when a file cannot be created for another
// reason than the name being taken: errno tells why and Name is the name that
// failed.
int CreateNumberedFile(const std::string& Base, const std::string& Ext, std::string& Name);

}  // namespace quelm
