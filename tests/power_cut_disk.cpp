// The medium as a power cut may leave it.
#include "power_cut_disk.h"

#include <algorithm>

namespace quorbin::test {

// Keeps the starting bytes, the bytes that reads see and a log of events, and works out the state
// after a cut by replaying that log onto the starting bytes. Write and Flush append to the log,
// and the other methods only read it. A cut is named by a number of writes, and pending sectors
// are numbered in log order from the last flush before it, so a landing drawn by RandomLanding
// fits Medium only for the same number of writes.
std::error_code TPowerCutDisk::Read(std::uint64_t offset, std::span<char> bytes) const {
    if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset)
        return std::make_error_code(std::errc::invalid_argument);
    std::copy_n(bytes_.data() + offset, bytes.size(), bytes.data());
    return {};
}

std::error_code TPowerCutDisk::Write(std::uint64_t offset, std::span<const char> bytes) {
    // The size is subtracted only once the offset is known to fit, so neither test can wrap round.
    // A refused write leaves no event and is not counted.
    if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset)
        return std::make_error_code(std::errc::invalid_argument);
    TEvent event{false, {}};
    // Split at the disk's sector bounds: each piece lands or not on its own.
    std::uint64_t at = offset;
    while (at < offset + bytes.size()) {
        // 600 bytes at offset 500 become pieces of 12, 512 and 76 bytes, ending at 512, 1024 and
        // 1100.
        const std::uint64_t end =
            std::min<std::uint64_t>(offset + bytes.size(), (at / kSectorBytes + 1) * kSectorBytes);
        event.Sectors.push_back(
            {at, std::string(bytes.data() + (at - offset), bytes.data() + (end - offset))});
        at = end;
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.data() + offset);
    events_.push_back(std::move(event));
    return {};
}

std::error_code TPowerCutDisk::Flush() {
    events_.push_back({true, {}});
    return {};
}

std::size_t TPowerCutDisk::Writes() const {
    return static_cast<std::size_t>(
        std::count_if(events_.begin(), events_.end(), [](const TEvent& e) { return !e.IsFlush; }));
}

std::size_t TPowerCutDisk::EventsThrough(std::size_t writes) const {
    std::size_t events = 0;
    // Stops right after the last counted write, so a flush following it is left out: in write,
    // flush, write, one write gives 1 event and two give 3.
    for (std::size_t seen = 0; events < events_.size() && seen < writes; ++events)
        seen += events_[events].IsFlush ? 0 : 1;
    return events;
}

std::size_t TPowerCutDisk::DurableEvents(std::size_t events) const {
    std::size_t durable = 0;
    for (std::size_t i = 0; i < events; ++i)
        if (events_[i].IsFlush)
            durable = i + 1;
    return durable;
}

std::size_t TPowerCutDisk::PendingSectors(std::size_t writes) const {
    const std::size_t events = EventsThrough(writes);
    std::size_t pending = 0;
    for (std::size_t i = DurableEvents(events); i < events; ++i)
        pending += events_[i].Sectors.size();
    return pending;
}

std::string TPowerCutDisk::Medium(std::size_t writes,
                                  const std::vector<std::size_t>& landed) const {
    const std::size_t events = EventsThrough(writes);
    const std::size_t durable = DurableEvents(events);
    std::string medium = start_;
    auto put = [&](const TSectorWrite& sector) {
        medium.replace(sector.Offset, sector.Bytes.size(), sector.Bytes);
    };
    for (std::size_t i = 0; i < durable; ++i)
        for (const TSectorWrite& sector : events_[i].Sectors)
            put(sector);
    std::vector<const TSectorWrite*> pending;
    for (std::size_t i = durable; i < events; ++i)
        for (const TSectorWrite& sector : events_[i].Sectors)
            pending.push_back(&sector);
    // A sector written twice since the flush has two indices, and the one put down later stays. An
    // index out of range throws.
    for (std::size_t index : landed)
        put(*pending.at(index));
    return medium;
}

std::vector<std::size_t> TPowerCutDisk::RandomLanding(std::size_t writes,
                                                      std::mt19937& random) const {
    std::vector<std::size_t> landed;
    for (std::size_t i = 0; i < PendingSectors(writes); ++i)
        if (std::bernoulli_distribution(0.5)(random))
            landed.push_back(i);
    // Without the shuffle, an older write could never land over a newer one.
    std::shuffle(landed.begin(), landed.end(), random);
    return landed;
}

} // namespace quorbin::test
