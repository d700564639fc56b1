// The report on the system's printer, through lp.

#pragma once

#include "platform/posix/output.h"

#include <sys/types.h>

namespace jotprint {

// Feeds the report to lp through a pipe, starting it at the first write and reaping it at close.
class LpSink final : public Sink {
  public:
    LpSink(std::optional<std::string> queue, std::string title);
    ~LpSink() override;

    bool write(const uint8_t* data, size_t n) override;
    bool close() override;

  private:
    bool start();
    bool wait_for_lp();

    std::optional<std::string> queue_;
    std::string title_;
    // -1 until lp starts, 0 once reaping begins.
    pid_t pid_ = -1;
    int pipe_ = -1;
    // Held until close, where lp's own failure is reported first.
    int write_error_ = 0;
};

} // namespace jotprint
