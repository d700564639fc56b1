// The report in a file (-o FILE).

#pragma once

#include "platform/posix/output.h"

namespace jotprint {

class FileSink final : public Sink {
  public:
    explicit FileSink(std::string path);
    ~FileSink() override;

    bool write(const uint8_t* data, size_t n) override;
    bool close() override;

  private:
    bool open();
    bool fail_to_write(int error);
    bool open_temporary(const std::string& target, mode_t mode);
    void discard();

    std::string path_;      // as the user gave it, for messages
    std::string target_;    // the file a temporary file replaces
    std::string temporary_; // the file being written, when it is one
    mode_t mode_ = 0;
    int fd_ = -1;
};

} // namespace jotprint
