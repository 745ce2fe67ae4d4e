// Every state a power cut can leave a file in, from the writes and flushes
// a recording file kept: each flush is a point the medium has reached, and
// of the sectors written since the last flush any, in any combination, may
// have reached it too.
#pragma once

#include "recording_file.h"

#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace quorbin::test {

// Calls `check` with each state, and returns how many there were. At most
// `maxPending` sectors may lie between two flushes (2^n states each). Every
// write must have been flushed by the end, where the medium holds what the
// file holds.
inline int ForEachCutState(const std::string& before, const TRecordingFile& recording,
                           const std::function<void(const std::string& state)>& check,
                           std::size_t maxPending = 12) {
    std::string durable = before;
    std::map<std::uint64_t, std::string> pending;
    const auto put = [](std::string& file, std::uint64_t at, const std::string& bytes) {
        if (file.size() < at + bytes.size())
            file.resize(at + bytes.size(), '\0');
        file.replace(at, bytes.size(), bytes);
    };
    int states = 0;
    for (const TRecordingFile::TEvent& event : recording.Events()) {
        if (event.Flush) {
            std::vector<std::pair<std::uint64_t, std::string>> pieces(pending.begin(),
                                                                      pending.end());
            EXPECT_LE(pieces.size(), maxPending) << "too many sectors between flushes";
            if (pieces.size() > maxPending)
                return states;
            for (std::uint32_t mask = 0; mask < (1u << pieces.size()); ++mask) {
                std::string state = durable;
                for (std::size_t i = 0; i < pieces.size(); ++i)
                    if (mask & (1u << i))
                        put(state, pieces[i].first, pieces[i].second);
                ++states;
                SCOPED_TRACE("state " + std::to_string(states) + ": sectors " +
                             std::to_string(mask) + " of " + std::to_string(pieces.size()) +
                             " pending");
                check(state);
                if (::testing::Test::HasFatalFailure())
                    return states;
            }
            for (const auto& [at, bytes] : pending)
                put(durable, at, bytes);
            pending.clear();
            continue;
        }
        // Sector by sector: a device keeps each sector whole or not at all.
        for (std::uint64_t at = event.Offset / 512 * 512; at < event.Offset + event.Bytes.size();
             at += 512) {
            std::string sector = pending.count(at)     ? pending[at]
                                 : at < durable.size() ? durable.substr(at, 512)
                                                       : std::string();
            sector.resize(512, '\0');
            const std::uint64_t from = std::max(at, event.Offset);
            const std::uint64_t to = std::min(at + 512, event.Offset + event.Bytes.size());
            sector.replace(from - at, to - from, event.Bytes, from - event.Offset, to - from);
            pending[at] = sector;
        }
    }
    EXPECT_TRUE(pending.empty()) << "writes left unflushed at the end";
    EXPECT_TRUE(durable == recording.Bytes());
    return states;
}

} // namespace quorbin::test
