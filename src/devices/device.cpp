// The devices by their names, and the choice of a run's device.
//
// The device asked for goes where its row says it may: a printer only
// takes what prints, a terminal never what may never reach it. Where none
// is asked for, a terminal and a file get the rows' own, and a printer
// what its queue takes: the raw bytes for a raw queue (as for a line
// printer), the pages as a PDF for a queue with a driver, which would lay
// the bytes out anew; and the raw bytes, with the reason, where the queue
// cannot be told, is a class of both, or takes a PDF that cannot be made.

#include "devices/device.h"

namespace jot {

namespace {

// Tell whether two strings are equal.
bool same_text(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// The device whose row says yes to the question asked of it.
template <typename Question> Device device_where(Question question)
{
    for (const DeviceRow& row : DEVICES)
        if (question(row))
            return row.device;
    return Device::unset;
}

} // namespace

const DeviceRow* row_of(Device device)
{
    for (const DeviceRow& row : DEVICES)
        if (row.device == device)
            return &row;
    return nullptr;
}

bool shows_data(Device device)
{
    const DeviceRow* row = row_of(device);
    return row != nullptr && row->shows == Shows::data;
}

Device device_named(const char* name)
{
    return device_where([name](const DeviceRow& row) { return same_text(row.name, name); });
}

DeviceChoice choose_device(Device asked, Place place, Queue queue)
{
    DeviceChoice choice;
    if (const DeviceRow* row = row_of(asked)) {
        choice.refused = place == Place::printer
                             ? !row->prints
                             : place == Place::terminal && row->on_terminal == OnTerminal::never;
        if (!choice.refused)
            choice.device = asked;
        choice.untouched =
            place == Place::printer && !choice.refused && row->shows == Shows::report;
        return choice;
    }
    switch (place) {
    case Place::terminal:
        choice.device = device_where([](const DeviceRow& row) { return row.for_terminal; });
        break;
    case Place::file:
        choice.device = device_where([](const DeviceRow& row) { return row.for_file; });
        break;
    case Place::printer: {
        auto raw = [](const DeviceRow& row) { return row.prints && row.shows == Shows::report; };
        auto pages = [](const DeviceRow& row) { return row.prints && row.shows == Shows::sheets; };
        switch (queue) {
        case Queue::not_asked:
            break;
        case Queue::raw:
            choice.device = device_where(raw);
            break;
        case Queue::driven:
            choice.device = device_where(pages);
            break;
        case Queue::driven_without_pdf:
            choice.device = device_where(raw);
            choice.fallback = Fallback::no_pdf_device;
            break;
        case Queue::mixed:
            choice.device = device_where(raw);
            choice.fallback = Fallback::mixed_class;
            break;
        case Queue::unknown:
            choice.device = device_where(raw);
            choice.fallback = Fallback::unknown_queue;
            break;
        }
        break;
    }
    }
    return choice;
}

} // namespace jot
