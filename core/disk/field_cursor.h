// A structure's fields read or written one after another from its start,
// in the byte order its format keeps (little-endian for PC and VirtualBox
// structures, big-endian for VHD), so that no field has an offset of its
// own to get wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace quorbin {

enum class TByteOrder { Little, Big };

class TFieldReader {
public:
    TFieldReader(std::span<const char> bytes, TByteOrder order) : bytes_(bytes), order_(order) {}
    std::uint64_t Number(std::size_t width) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t at = order_ == TByteOrder::Big ? i : width - 1 - i;
            value = (value << 8) | static_cast<std::uint8_t>(bytes_[at_ + at]);
        }
        at_ += width;
        return value;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Number(1)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
    std::uint64_t U64() { return Number(8); }
    template <std::size_t N> void Bytes(std::array<char, N>& into) {
        std::memcpy(into.data(), bytes_.data() + at_, N);
        at_ += N;
    }

private:
    std::span<const char> bytes_;
    TByteOrder order_;
    std::size_t at_ = 0;
};

// What is not written stays as it was.
class TFieldWriter {
public:
    TFieldWriter(std::span<char> bytes, TByteOrder order) : bytes_(bytes), order_(order) {}
    void Number(std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t at = order_ == TByteOrder::Little ? i : width - 1 - i;
            bytes_[at_ + at] = static_cast<char>(value & 0xFF);
            value >>= 8;
        }
        at_ += width;
    }
    void U8(std::uint8_t value) { Number(value, 1); }
    void U32(std::uint32_t value) { Number(value, 4); }
    void U64(std::uint64_t value) { Number(value, 8); }
    template <std::size_t N> void Bytes(const std::array<char, N>& from) {
        std::memcpy(bytes_.data() + at_, from.data(), N);
        at_ += N;
    }

private:
    std::span<char> bytes_;
    TByteOrder order_;
    std::size_t at_ = 0;
};

} // namespace quorbin
