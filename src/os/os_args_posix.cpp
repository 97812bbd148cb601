// POSIX: the arguments are already the user's bytes.
#include "os/os_args.h"

namespace os {

std::vector<std::string> utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace os
