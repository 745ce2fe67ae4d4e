// The chain of parents an image names, as the opening follows it: a chain
// that comes back to an image already in it is refused at once, naming the
// loop, rather than waiting out the lock its own child holds; one longer
// than the bound is refused; nothing is written either way.
#include "image_disk.h"
#include "qemu_tools.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

struct TLoopCase {
    const char* Name;
    // The images made in order, each naming the one before as its parent
    // (the first names none); then the first is made to name `firstNames`.
    int Images;
    const char* FirstNames;
};

void PrintTo(const TLoopCase& loop, std::ostream* out) {
    *out << loop.Name;
}

std::string ImageName(int index) {
    return "image" + std::to_string(index) + ".qcow2";
}

class ParentChainLoop : public ::testing::TestWithParam<TLoopCase> {};

TEST_P(ParentChainLoop, IsRefusedAtOnceAndNothingIsWritten) {
    const TLoopCase& loop = GetParam();
    TScratchFolder scratch;
    fs::create_directory(scratch / "sub"); // for a parent named through it
    for (int index = 0; index < loop.Images; ++index) {
        std::vector<std::string> arguments{"create", "-q", "-f", "qcow2"};
        if (index > 0)
            arguments.insert(arguments.end(), {"-b", ImageName(index - 1), "-F", "qcow2"});
        arguments.insert(arguments.end(), {(scratch / ImageName(index)).string(), "1M"});
        QemuOk("qemu-img", arguments);
    }
    // An unsafe rebase only rewrites the name in the header, as a hostile or
    // mistaken image would have it.
    QemuOk("qemu-img", {"rebase", "-u", "-b", loop.FirstNames, "-F", "qcow2",
                        (scratch / ImageName(0)).string()});
    const fs::path top = scratch / ImageName(loop.Images - 1);
    std::vector<std::string> before;
    for (int index = 0; index < loop.Images; ++index)
        before.push_back(ReadBytes(scratch / ImageName(index)));

    const auto started = std::chrono::steady_clock::now();
    auto opened = OpenImageDisk(top, TImageAccess::ReadWrite, std::chrono::seconds(30));
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_NE(std::get<std::string>(opened).find("its chain of parents loops"), std::string::npos)
        << std::get<std::string>(opened);
    EXPECT_LT(took, std::chrono::seconds(5));
    for (int index = 0; index < loop.Images; ++index)
        EXPECT_EQ(ReadBytes(scratch / ImageName(index)), before[index]) << ImageName(index);
}

INSTANTIATE_TEST_SUITE_P(Chains, ParentChainLoop,
                         ::testing::Values(TLoopCase{"ItsOwnParent", 1, "image0.qcow2"},
                                           TLoopCase{"ItsChildAsParent", 2, "image1.qcow2"},
                                           TLoopCase{"ItsGrandchildByAnotherPath", 3,
                                                     "./sub/../image2.qcow2"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ParentChain, LongerThanTheBoundIsRefused) {
    TScratchFolder scratch;
    const int images = kMaxImageParents + 2;
    for (int index = 0; index < images; ++index) {
        std::vector<std::string> arguments{"create", "-q", "-f", "qcow2"};
        if (index > 0)
            arguments.insert(arguments.end(), {"-b", ImageName(index - 1), "-F", "qcow2"});
        arguments.insert(arguments.end(), {(scratch / ImageName(index)).string(), "1M"});
        QemuOk("qemu-img", arguments);
    }
    auto deepest = OpenImageDisk(scratch / ImageName(kMaxImageParents), TImageAccess::Read);
    EXPECT_TRUE(std::holds_alternative<TImageDisk>(deepest))
        << "a chain of exactly the bound opens: " << std::get<std::string>(deepest);
    auto opened = OpenImageDisk(scratch / ImageName(images - 1), TImageAccess::Read);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_NE(std::get<std::string>(opened).find("more than 16 parent images"), std::string::npos)
        << std::get<std::string>(opened);
}

} // namespace
} // namespace quorbin
