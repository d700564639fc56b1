// Where the report goes on a POSIX host: a file, standard output or lp.

#pragma once

#include "platform/platform.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jotprint {

// One destination of the report, opened when the first block arrives.
class Sink {
  public:
    virtual ~Sink() = default;

    // Write a block of the report; false on failure, with what() set.
    virtual bool write(const uint8_t* data, size_t n) = 0;

    // Finish the report, whether or not a block came; false on failure.
    virtual bool close() = 0;

    // What went wrong, and why; empty while nothing has.
    const std::string& what() const { return what_; }
    const std::string& why() const { return why_; }

  protected:
    // Record the first failure; always false.
    bool fail(const std::string& what, const std::string& why);

  private:
    std::string what_;
    std::string why_;
};

// Where the report goes, from the command line.
struct Destination {
    std::optional<std::string> file;  // "-" for standard output
    std::optional<std::string> queue; // lp queue; the default printer without it
};

// Make the sink for a destination; title names the print job.
std::unique_ptr<Sink> make_sink(const Destination& destination, const std::string& title);

// The printer of the core: collects bytes into blocks for a sink.
class Report final : public jot::Printer {
  public:
    explicit Report(std::unique_ptr<Sink> sink);

    // Deliver what is left and close the destination; false after any failure.
    bool finish();

    const Sink& sink() const { return *sink_; }

  private:
    void overflow(uint8_t byte) override;
    void flush();

    std::unique_ptr<Sink> sink_;
    std::unique_ptr<uint8_t[]> block_;
    bool written_ = false;
    bool failed_ = false;
};

} // namespace jotprint
