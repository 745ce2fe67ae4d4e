// Replays the fuzz corpus, findings included, in every build: each file
// there is a case the properties must hold for.
#include "fat_volume_properties.h"
#include "inflate_properties.h"
#include "profile_properties.h"
#include "qcow2_properties.h"
#include "vmdk_properties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorbin::fuzz {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as stored; text mode on Windows would translate line ends and change
// the case being replayed.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// `problem` returns an empty string when its property holds and a description when it does not.
// EXPECT_EQ does not stop the loop, so one run can report several failing files, each with its
// path.
void Replay(const char* corpus, std::string (*problem)(std::string_view)) {
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QUORBIN_FUZZ_CORPUS) / corpus)) {
        EXPECT_EQ(problem(Bytes(entry.path())), "") << entry.path();
        ++replayed;
    }
    // Without this count, an empty folder would pass with nothing tested. A folder that does not
    // exist makes directory_iterator throw before this line.
    EXPECT_GT(replayed, 0) << "the corpus is missing";
}

TEST(FuzzCorpus, ProfileSavesKeepTheirPromises) {
    Replay("profile", ProfileSaveProblem);
}

TEST(FuzzCorpus, IntegerRuleAgreesWithItsPlainReading) {
    Replay("integer", IntegerRuleProblem);
}

TEST(FuzzCorpus, FatVolumeStaysInsideAndKeepsItsWord) {
    Replay("fat_volume", FatVolumeProblem);
}

TEST(FuzzCorpus, Qcow2DiskStaysInsideAndKeepsItsWord) {
    Replay("qcow2", Qcow2Problem);
}

TEST(FuzzCorpus, VmdkDiskWritesNothingRefusedAndKeepsItsWord) {
    Replay("vmdk", VmdkDiskProblem);
}

TEST(FuzzCorpus, InflateAgreesWithZlib) {
    Replay("inflate", InflateAgreesWithZlibProblem);
}

} // namespace
} // namespace quorbin::fuzz
