#pragma once

#include <optional>

namespace kalvento::apps {

// The command line as the system's programs take it: "--help" (or "-h")
// prints `usage` to standard output; an option the program does not know, or
// more than `mostArguments` arguments, prints the problem and `usage` to
// standard error. Returns the status to end with then (0 after help, 2 after
// a wrong command line), nullopt when the program is to run.
std::optional<int> CheckCommandLine(int argc, char** argv, const char* program, const char* usage,
                                    int mostArguments);

}  // namespace kalvento::apps
