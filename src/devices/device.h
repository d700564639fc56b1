// The output devices, as -T names them.
//
// A device shows the report of a run. raw is the report's bytes, as the
// printer takes them. utf8 and pdf show the paper those bytes make
// (src/paper): utf8 as text for screens and files, pdf as PDF pages,
// drawn by a module of its own (pdf_module.h) that a platform loads only
// for it, so that no other run pays for its libraries. json, csv and
// markdown show the table's notes as data (notes_data.h), from a run that
// built them for data: files for other programs, not pages.

#pragma once

#include <stdint.h>

namespace jot {

enum class Device : uint8_t { unset, raw, utf8, pdf, json, csv, markdown };

// A device by its name.
struct DeviceName {
    Device device;
    const char* name;
};

inline constexpr DeviceName DEVICES[] = {
    {Device::raw, "raw"},   {Device::utf8, "utf8"}, {Device::pdf, "pdf"},
    {Device::json, "json"}, {Device::csv, "csv"},   {Device::markdown, "markdown"},
};

// The device called name; Device::unset when there is none.
Device device_named(const char* name);

// The name of a device; "" for Device::unset.
const char* device_name(Device device);

// Tell whether a device's output is pages that a printer can take.
constexpr bool prints(Device device)
{
    return device == Device::raw || device == Device::pdf;
}

// Tell whether a device shows the notes as data, and so needs a run that
// built them for data (NotesFor::data) rather than the report.
constexpr bool shows_data(Device device)
{
    return device == Device::json || device == Device::csv || device == Device::markdown;
}

} // namespace jot
