// The report on standard output (-o -).

#pragma once

#include "platform/posix/output.h"

namespace jotprint {

class StdoutSink final : public Sink {
  public:
    bool write(const uint8_t* data, size_t n) override;
    bool close() override;
};

} // namespace jotprint
