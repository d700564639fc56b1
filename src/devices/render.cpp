// The render step.

#include "devices/render.h"

namespace jot {

// Finds the device's row and passes the result on to its draw function.
bool render(Device device, const CodePage& code_page, const RunResult& result, ByteSink& out)
{
    const DeviceRow* row = row_of(device);
    // The row is tested first, since draw is read through it.
    if (row == nullptr || row->draw == nullptr)
        return false;
    row->draw(code_page, result, out);
    return true;
}

} // namespace jot
