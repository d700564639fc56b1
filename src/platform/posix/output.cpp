// The report's blocks and the sink they go to.
//
// The core hands over the report a byte at a time; they are gathered into
// blocks of 64 KiB, and the destination is opened only when the first block
// is delivered. So a run that prints nothing leaves no trace anywhere. After
// a failure nothing more is written; the failure is reported once, at the
// end.

#include "platform/posix/output.h"

#include "platform/posix/file_sink.h"
#include "platform/posix/lp_sink.h"
#include "platform/posix/stdout_sink.h"

namespace jotprint {

namespace {

constexpr size_t BLOCK = 64 * 1024;

} // namespace

// Record the first failure; always false.
bool Sink::fail(const std::string& what, const std::string& why)
{
    if (what_.empty()) {
        what_ = what;
        why_ = why;
    }
    return false;
}

// Make the sink for a destination; title names the print job.
std::unique_ptr<Sink> make_sink(const Destination& destination, const std::string& title)
{
    if (destination.file && *destination.file == "-")
        return std::make_unique<StdoutSink>();
    if (destination.file)
        return std::make_unique<FileSink>(*destination.file);
    return std::make_unique<LpSink>(destination.queue, title);
}

Report::Report(std::unique_ptr<Sink> sink) : sink_(std::move(sink)), block_(new uint8_t[BLOCK])
{
    next_ = block_.get();
    end_ = block_.get() + BLOCK;
}

// Deliver what is left and close the destination; false after any failure.
bool Report::finish()
{
    flush();
    bool closed = written_ ? sink_->close() : true;
    return closed && !failed_;
}

// The block is full: deliver it and start the next with byte.
void Report::overflow(uint8_t byte)
{
    flush();
    *next_++ = byte;
}

// Hand the gathered bytes to the sink and empty the block.
void Report::flush()
{
    size_t used = size_t(next_ - block_.get());
    if (used > 0 && !failed_) {
        written_ = true;
        failed_ = !sink_->write(block_.get(), used);
    }
    next_ = block_.get();
}

} // namespace jotprint
