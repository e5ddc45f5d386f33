/*
 * Checks a program's command line before it runs; help anywhere on the line wins over any error,
 * because a first pass looks only for it.
 */
#include "apps/command_line.h"

#include <cstdio>
#include <string_view>

namespace kalvento::apps {

std::optional<int> CheckCommandLine(int argc, char** argv, const char* program, const char* usage,
                                    int mostArguments) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    // Any word left that starts with a dash is unknown; with mostArguments 2, a third argument is
    // refused.
    if (argv[i][0] == '-' || i > mostArguments) {
      std::fprintf(stderr, "%s: unbekannte Angabe: %s\n%s", program, argv[i], usage);
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace kalvento::apps
