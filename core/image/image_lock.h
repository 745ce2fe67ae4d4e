// The byte-range locks by which QEMU marks a disk image it has open: a
// shared lock on byte 100 + n says "I use permission n", one on byte 200 + n
// says "nobody else may have permission n" (n = 0 reading, 1 writing). They
// are open-file-description locks, so they hold across the processes that
// share this descriptor and end when it is closed.
#pragma once

#include <string>

namespace quorbin {

class TImageLock {
public:
    // Opens the image for reading and writing and takes the locks of a
    // writer that lets nobody else write; on failure, Error() says why, "…
    // is in use by another program" when someone else writes or forbids it.
    TImageLock(const std::string& imagePath, const std::string& imageName);
    ~TImageLock();
    TImageLock(const TImageLock&) = delete;
    TImageLock& operator=(const TImageLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace quorbin
