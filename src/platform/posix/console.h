// The console on a POSIX host: standard output, one line end "\n".

#pragma once

#include "platform/platform.h"

namespace jotprint {

class Console final : public jot::Console {
  public:
    void write_line(const char* text) override;
    void notes_left_out(uint16_t count) override;

    // The errno of the first failed write to standard output, or 0.
    int error() const { return error_; }

  private:
    int error_ = 0;
};

} // namespace jotprint
