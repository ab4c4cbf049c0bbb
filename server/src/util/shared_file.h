#pragma once

#include <unistd.h>

#include <memory>

namespace delivery {

// A descriptor of an open file, closed with the last copy of it.
class SharedFile {
public:
    explicit SharedFile(int fd)
        : fd_(new int(fd), [](const int* owned) {
              if (*owned >= 0) ::close(*owned);
              delete owned;
          }) {}
    int fd() const { return *fd_; }

private:
    std::shared_ptr<const int> fd_;
};

}  // namespace delivery
