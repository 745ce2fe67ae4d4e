// The names of the temporary files that a save writes before renaming them
// over their targets, shared by every platform's file services.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace quorbin {

inline constexpr int kTemporaryNameAttempts = 100;

// "~QB" + five hex digits + ".TMP": an 8.3 name, so that even a plain FAT
// volume without long names can hold it.
std::string NewTemporaryFileName(std::mt19937& random);

// Removes one file named like a temporary file, unless a save that is still
// running owns it. Each platform's file services know how a save holds its
// temporary file.
void RemoveUnownedTemporaryFile(const std::filesystem::path& path);

} // namespace quorbin
