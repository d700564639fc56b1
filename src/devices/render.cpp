// The render step, and the devices by their names.

#include "devices/render.h"

#include "devices/notes_data.h"
#include "devices/utf8_text.h"
#include "paper/paper.h"

namespace jot {

namespace {

// Tell whether two strings are equal.
bool same_text(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

} // namespace

Device device_named(const char* name)
{
    for (const DeviceName& known : DEVICES)
        if (same_text(known.name, name))
            return known.device;
    return Device::unset;
}

const char* device_name(Device device)
{
    for (const DeviceName& known : DEVICES)
        if (known.device == device)
            return known.name;
    return "";
}

bool render(Device device, const CodePage& code_page, const RunResult& result, ByteSink& out)
{
    switch (device) {
    case Device::utf8: {
        Utf8Text text(out, code_page);
        Paper paper(text);
        paper.feed(result.report, result.size);
        paper.finish();
        return true;
    }
    case Device::json:
        write_json(result.state, code_page, out);
        return true;
    case Device::csv:
        write_csv(result.state, code_page, out);
        return true;
    case Device::markdown:
        write_markdown(result.state, code_page, out);
        return true;
    case Device::unset:
    case Device::raw:
    case Device::pdf:
        break;
    }
    return false;
}

} // namespace jot
