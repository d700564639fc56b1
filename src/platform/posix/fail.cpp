// Messages on standard error, one convention for all: "jotprint: what: why".

#include "platform/posix/fail.h"

#include "platform/posix/io.h"

#include <cstring>

namespace jotprint {

// Write "jotprint: what: why" on standard error.
void warn(const std::string& what, const std::string& why)
{
    std::string line = "jotprint: " + what + ": " + why + "\n";
    write_all(2, line.data(), line.size()); // nowhere left to report a failure
}

// The text of an errno value, as strerror gives it.
std::string reason(int error)
{
    return std::strerror(error);
}

} // namespace jotprint
