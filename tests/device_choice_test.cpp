// The devices' table and the one choice of a run's device: every row in
// every place a run's output may go, and every queue a printer may have.

#include "devices/device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using jot::Device;
using jot::Fallback;
using jot::Place;
using jot::Queue;

// A choice as one readable line: the device (or "refused"), and what
// came with it.
std::string said(const jot::DeviceChoice& choice)
{
    std::string out = choice.refused                   ? "refused"
                      : choice.device == Device::unset ? "none yet"
                                                       : jot::row_of(choice.device)->name;
    if (choice.untouched)
        out += ", untouched";
    const char* fallbacks[] = {"", ", the queue unknown", ", a class of both", ", no PDF device"};
    return out + fallbacks[int(choice.fallback)];
}

TEST(Devices, EachIsChosenWhereItMayGoAndRefusedWhereNot)
{
    struct Case {
        Device asked;
        Place place;
        Queue queue;
        const char* choice;
    };
    const Case cases[] = {
        // Asked for, in a file: every device.
        {Device::raw, Place::file, Queue::not_asked, "raw"},
        {Device::utf8, Place::file, Queue::not_asked, "utf8"},
        {Device::pdf, Place::file, Queue::not_asked, "pdf"},
        {Device::json, Place::file, Queue::not_asked, "json"},
        {Device::csv, Place::file, Queue::not_asked, "csv"},
        {Device::markdown, Place::file, Queue::not_asked, "markdown"},
        // On a terminal: all but a PDF, and raw only because it was asked for.
        {Device::raw, Place::terminal, Queue::not_asked, "raw"},
        {Device::utf8, Place::terminal, Queue::not_asked, "utf8"},
        {Device::pdf, Place::terminal, Queue::not_asked, "refused"},
        {Device::json, Place::terminal, Queue::not_asked, "json"},
        {Device::csv, Place::terminal, Queue::not_asked, "csv"},
        {Device::markdown, Place::terminal, Queue::not_asked, "markdown"},
        // On a printer: what prints, whatever the queue; raw untouched.
        {Device::raw, Place::printer, Queue::not_asked, "raw, untouched"},
        {Device::raw, Place::printer, Queue::driven, "raw, untouched"},
        {Device::pdf, Place::printer, Queue::not_asked, "pdf"},
        {Device::pdf, Place::printer, Queue::raw, "pdf"},
        {Device::pdf, Place::printer, Queue::unknown, "pdf"},
        {Device::utf8, Place::printer, Queue::driven, "refused"},
        {Device::json, Place::printer, Queue::not_asked, "refused"},
        {Device::csv, Place::printer, Queue::raw, "refused"},
        {Device::markdown, Place::printer, Queue::driven, "refused"},
        // None asked for: the place's own, and for a printer its queue's.
        {Device::unset, Place::file, Queue::not_asked, "raw"},
        {Device::unset, Place::terminal, Queue::not_asked, "utf8"},
        {Device::unset, Place::printer, Queue::not_asked, "none yet"},
        {Device::unset, Place::printer, Queue::raw, "raw"},
        {Device::unset, Place::printer, Queue::driven, "pdf"},
        {Device::unset, Place::printer, Queue::driven_without_pdf, "raw, no PDF device"},
        {Device::unset, Place::printer, Queue::mixed, "raw, a class of both"},
        {Device::unset, Place::printer, Queue::unknown, "raw, the queue unknown"},
    };
    for (const Case& c : cases) {
        std::string asked = c.asked == Device::unset ? "none" : jot::row_of(c.asked)->name;
        EXPECT_EQ(said(jot::choose_device(c.asked, c.place, c.queue)), c.choice)
            << asked << " in place " << int(c.place) << ", queue " << int(c.queue);
    }
}

TEST(Devices, EachIsFoundByItsNameAlone)
{
    for (const jot::DeviceRow& row : jot::DEVICES) {
        EXPECT_EQ(jot::device_named(row.name), row.device) << row.name;
        EXPECT_EQ(jot::row_of(row.device), &row) << row.name;
    }
    for (const char* name : {"", "RAW", "utf", "utf8 ", "pdf\n", "markdowns", "text"})
        EXPECT_EQ(jot::device_named(name), Device::unset) << "'" << name << "'";
    EXPECT_EQ(jot::row_of(Device::unset), nullptr);
}

} // namespace
