// An image file held in memory that keeps every write and flush in the
// order they came, so that a test can put together what the medium may
// hold after a power cut at any moment: everything written before the last
// flush, and any part of what was written since.
#pragma once

#include "container_file.h"

#include <string>
#include <vector>

namespace quorbin::test {

class TRecordingFile : public TContainerFile {
public:
    struct TEvent {
        bool Flush = false;
        std::uint64_t Offset = 0; // of a write
        std::string Bytes;
    };

    explicit TRecordingFile(std::string bytes) : bytes_(std::move(bytes)) {}

    std::error_code ReadAt(std::uint64_t offset, std::span<char> bytes) const override {
        if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset)
            return PastEndOfFile();
        bytes_.copy(bytes.data(), bytes.size(), static_cast<std::size_t>(offset));
        return {};
    }
    std::error_code WriteAt(std::uint64_t offset, std::span<const char> bytes) override {
        const std::size_t at = static_cast<std::size_t>(offset);
        if (bytes_.size() < at + bytes.size())
            bytes_.resize(at + bytes.size(), '\0');
        bytes_.replace(at, bytes.size(), bytes.data(), bytes.size());
        events_.push_back({false, offset, std::string(bytes.data(), bytes.size())});
        return {};
    }
    std::error_code Size(std::uint64_t& size) const override {
        size = bytes_.size();
        return {};
    }
    std::error_code Flush() override {
        events_.push_back({true, 0, {}});
        return {};
    }

    const std::string& Bytes() const { return bytes_; }
    const std::vector<TEvent>& Events() const { return events_; }

private:
    std::string bytes_;
    std::vector<TEvent> events_;
};

} // namespace quorbin::test
