// A disk in memory that keeps what a power cut would lose: a write lands in
// the disk's cache and is only sure to be on the medium once a flush has
// followed it. When the power goes, each sector written since the last
// flush may have reached the medium or not, in any order; flushed ones
// always have. The disk records every write and flush, so that a test can
// rebuild the medium as a cut at any moment might have left it.
#pragma once

#include "disk.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quorbin::test {

class TPowerCutDisk : public TDisk {
public:
    // Disks commit whole sectors: a write is pending sector by sector.
    static constexpr std::uint64_t kSectorBytes = 512;

    explicit TPowerCutDisk(std::string bytes) : start_(bytes), bytes_(std::move(bytes)) {}

    // Reads see every write, as the system's cache shows them.
    std::uint64_t Size() const override { return bytes_.size(); }
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override;
    std::error_code Write(std::uint64_t offset, std::span<const char> bytes) override;
    std::error_code Flush() override;

    // How many writes reached the disk so far.
    std::size_t Writes() const;
    // The medium after the power went just after the first `writes` writes:
    // what was flushed before the last of them, and of the sectors written
    // since the last flush, those `landed` keeps (a pending sector's index),
    // each put down in the order `landed` gives.
    std::string Medium(std::size_t writes, const std::vector<std::size_t>& landed) const;
    // The sectors still pending at that moment.
    std::size_t PendingSectors(std::size_t writes) const;
    // A random subset of them in a random order.
    std::vector<std::size_t> RandomLanding(std::size_t writes, std::mt19937& random) const;

private:
    struct TSectorWrite {
        std::uint64_t Offset;
        std::string Bytes;
    };
    struct TEvent {
        bool IsFlush;
        std::vector<TSectorWrite> Sectors; // of a write
    };
    // The event index after the first `writes` writes, and the last flush
    // before it (the count of events that are durable).
    std::size_t EventsThrough(std::size_t writes) const;
    std::size_t DurableEvents(std::size_t events) const;

    std::string start_; // the medium before the first write
    std::string bytes_; // what reads see
    std::vector<TEvent> events_;
};

} // namespace quorbin::test
