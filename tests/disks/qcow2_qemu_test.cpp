// Our qcow2 disk against QEMU's own tools: for a table of the shapes QEMU
// makes, we read what qemu-io wrote, and after our writes `qemu-img check`
// finds nothing and `qemu-img compare` finds the disk equal to a raw copy
// given the same writes; a child written over its backing file leaves the
// parent as it was; an addition failing at any step, or cut by the power
// at any moment, leaves at most leaked clusters.
#include "fault_cases.h"
#include "fault_file.h"
#include "image_disk.h"
#include "qcow2_disk.h"
#include "qemu_tools.h"
#include "recording_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr std::uint64_t kDiskSize = 8 * kMegabyte;

TParentOpener ParentsOf(const fs::path& image) {
    return ParentOpenerOf(image, std::chrono::milliseconds(0));
}

std::unique_ptr<TDisk> OpenDisk(std::shared_ptr<TContainerFile> file, const fs::path& image) {
    return DiskOrFailure(OpenQcow2Disk(std::move(file), ParentsOf(image)));
}

// qemu-img check's verdict: 0 clean, 3 leaks only, 2 corruption.
int Check(const fs::path& image, std::string* said) {
    return Qemu("qemu-img", {"check", "-f", "qcow2", image.string()}, said);
}

// The disk equals the raw image's bytes, as qemu-img compare finds it.
void ExpectSameAsRaw(const fs::path& image, const std::string& expected) {
    const fs::path raw = image.string() + ".expected";
    WriteBytes(raw, expected);
    std::string said;
    EXPECT_EQ(Qemu("qemu-img",
                   {"compare", "-f", "qcow2", "-F", "raw", image.string(), raw.string()}, &said),
              0)
        << said;
    fs::remove(raw);
}

struct TShape {
    const char* Name;
    std::vector<std::string> Create; // qemu-img create's options, after -f qcow2
};

void PrintTo(const TShape& shape, std::ostream* out) {
    *out << shape.Name;
}

const TShape kShapes[] = {
    {"Clusters512", {"-o", "cluster_size=512"}},
    {"Clusters64K", {}},
    {"Clusters2M", {"-o", "cluster_size=2M"}},
    {"Compat010", {"-o", "compat=0.10"}},
    {"Compat010Clusters512", {"-o", "compat=0.10,cluster_size=512"}},
    {"LazyRefcounts", {"-o", "lazy_refcounts=on"}},
    {"PreallocatedMetadata", {"-o", "preallocation=metadata"}},
    {"PreallocatedMetadataClusters4K", {"-o", "preallocation=metadata,cluster_size=4K"}},
    {"PreallocatedFull", {"-o", "preallocation=full,cluster_size=4K"}},
    {"Refcounts1Bit", {"-o", "refcount_bits=1"}},
    {"Refcounts2Bits", {"-o", "refcount_bits=2,cluster_size=512"}},
    {"Refcounts4Bits", {"-o", "refcount_bits=4"}},
    {"Refcounts8Bits", {"-o", "refcount_bits=8,cluster_size=1K"}},
    {"Refcounts32Bits", {"-o", "refcount_bits=32"}},
    {"Refcounts64Bits", {"-o", "refcount_bits=64,cluster_size=512"}},
};

// Where QEMU writes first, then where we write: into clusters QEMU placed,
// into new ones and new L2 tables, across cluster boundaries, off sector
// boundaries, at the disk's end.
const TPlace kQemuWrites[] = {{1 * kMegabyte, 64 * 1024}, {5 * kMegabyte + 512, 512}};
const TPlace kOurWrites[] = {{1 * kMegabyte + 1000, 5000},
                             {4 * kMegabyte - 700, 1400},
                             {6 * kMegabyte + 3, 70000},
                             {kDiskSize - 512, 512}};

class Qcow2ShapeTest : public ::testing::TestWithParam<TShape> {
protected:
    TScratchFolder scratch;
    fs::path image = scratch / "disk.qcow2";
};

TEST_P(Qcow2ShapeTest, EachReadsWhatTheOtherWroteAndQemuChecksItClean) {
    std::vector<std::string> create = {"create", "-q", "-f", "qcow2"};
    create.insert(create.end(), GetParam().Create.begin(), GetParam().Create.end());
    create.insert(create.end(), {image.string(), std::to_string(kDiskSize)});
    QemuOk("qemu-img", create);
    std::string expected(kDiskSize, '\0');
    int fill = 0x41;
    for (const TPlace& place : kQemuWrites) {
        QemuOk("qemu-io", {"-f", "qcow2", "-c",
                           "write -P " + std::to_string(fill) + " " + std::to_string(place.Offset) +
                               " " + std::to_string(place.Length),
                           image.string()});
        expected.replace(place.Offset, place.Length, std::string(place.Length, char(fill++)));
    }
    {
        auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite), image);
        ASSERT_TRUE(disk);
        ASSERT_EQ(disk->Size(), kDiskSize);
        ASSERT_TRUE(ReadAll(*disk) == expected) << "we read other bytes than QEMU wrote";
        int seed = 1;
        ASSERT_NO_FATAL_FAILURE(WritePatterns(*disk, kOurWrites, seed, expected));
        ASSERT_FALSE(disk->Flush());
        EXPECT_TRUE(ReadAll(*disk) == expected);
    }
    std::string said;
    EXPECT_EQ(Check(image, &said), 0) << said;
    EXPECT_NE(said.find("No errors were found"), std::string::npos) << said;
    ExpectSameAsRaw(image, expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Qcow2ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.Name); });

// Clusters of 512 bytes with 16-bit refcounts: the one cluster of the
// refcount table names blocks for 8 MB of file. A file grown past that
// (its end a hole QEMU leaves free) takes a larger table, and the header
// moves to it.
TEST(Qcow2Growth, AFilePastWhatItsRefcountTableCoversGetsALargerTable) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.qcow2";
    QemuOk("qemu-img",
           {"create", "-q", "-f", "qcow2", "-o", "cluster_size=512", image.string(), "16M"});
    fs::resize_file(image, 8 * kMegabyte - 2048);
    std::string expected(16 * kMegabyte, '\0');
    const std::string before = ReadBytes(image).substr(0, 512);
    {
        auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite), image);
        ASSERT_TRUE(disk);
        for (int i = 0; i < 12; ++i) {
            const std::string bytes = Pattern(700, i);
            const std::uint64_t at = 100000u * i + 7;
            ASSERT_FALSE(disk->Write(at, bytes));
            expected.replace(at, bytes.size(), bytes);
        }
        ASSERT_FALSE(disk->Flush());
    }
    const std::string after = ReadBytes(image).substr(0, 512);
    EXPECT_NE(after.substr(48, 12), before.substr(48, 12)) << "the refcount table did not move";
    std::string said;
    EXPECT_EQ(Check(image, &said), 0) << said;
    ExpectSameAsRaw(image, expected);
}

TEST(Qcow2Compressed, AnImageWithCompressedClustersIsReadAndWrittenOver) {
    TScratchFolder scratch;
    const fs::path raw = scratch / "disk.raw";
    const fs::path image = scratch / "disk.qcow2";
    std::string expected = Pattern(2 * kMegabyte, 9);
    expected.replace(kMegabyte, 300000, std::string(300000, 'q')); // compresses well
    WriteBytes(raw, expected);
    QemuOk("qemu-img", {"convert", "-q", "-c", "-f", "raw", "-O", "qcow2", "-o", "cluster_size=4K",
                        raw.string(), image.string()});
    {
        auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite), image);
        ASSERT_TRUE(disk);
        ASSERT_TRUE(ReadAll(*disk) == expected) << "the compressed clusters read otherwise";
        for (const TPlace& place : {TPlace{kMegabyte + 4000, 300}, TPlace{100, 9000}}) {
            const std::string bytes = Pattern(place.Length, 3);
            ASSERT_FALSE(disk->Write(place.Offset, bytes));
            expected.replace(place.Offset, place.Length, bytes);
        }
        ASSERT_FALSE(disk->Flush());
        EXPECT_TRUE(ReadAll(*disk) == expected);
    }
    std::string said;
    // The compressed clusters written over are freed: no leak either.
    EXPECT_EQ(Check(image, &said), 0) << said;
    ExpectSameAsRaw(image, expected);
}

struct TBackingCase {
    const char* Name;
    const char* ParentFormat;
};

void PrintTo(const TBackingCase& backing, std::ostream* out) {
    *out << backing.Name;
}

class Qcow2BackingTest : public ::testing::TestWithParam<TBackingCase> {};

TEST_P(Qcow2BackingTest, AChildIsWrittenAloneAndItsParentStaysByteForByte) {
    TScratchFolder scratch;
    fs::create_directory(scratch / "base");
    const fs::path raw = scratch / "base.raw";
    const fs::path parent = scratch / "base" / "win98.img";
    const fs::path child = scratch / "child.qcow2";
    // The parent is shorter than the child: its end reads as zeros.
    std::string expected = Pattern(6 * kMegabyte, 5);
    WriteBytes(raw, expected);
    QemuOk("qemu-img", {"convert", "-q", "-f", "raw", "-O", GetParam().ParentFormat, raw.string(),
                        parent.string()});
    QemuOk("qemu-img", {"create", "-q", "-f", "qcow2", "-b", "base/win98.img", "-F",
                        GetParam().ParentFormat, child.string(), std::to_string(kDiskSize)});
    expected.resize(kDiskSize, '\0');
    const std::string parentBefore = ReadBytes(parent);
    {
        auto disk = OpenDisk(OpenContainer(child, TFileAccess::ReadWrite), child);
        ASSERT_TRUE(disk);
        ASSERT_TRUE(ReadAll(*disk) == expected);
        for (const TPlace& place : kOurWrites) {
            const std::string bytes(place.Length, 'c');
            ASSERT_FALSE(disk->Write(place.Offset, bytes));
            expected.replace(place.Offset, place.Length, bytes);
        }
        ASSERT_FALSE(disk->Flush());
    }
    EXPECT_TRUE(ReadBytes(parent) == parentBefore);
    std::string said;
    EXPECT_EQ(Check(child, &said), 0) << said;
    ExpectSameAsRaw(child, expected);
}

INSTANTIATE_TEST_SUITE_P(Parents, Qcow2BackingTest,
                         ::testing::Values(TBackingCase{"RawParent", "raw"},
                                           TBackingCase{"Qcow2Parent", "qcow2"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Qcow2Backing, AMissingBackingFileIsRefusedNamingIt) {
    TScratchFolder scratch;
    const fs::path parent = scratch / "gone.img";
    const fs::path child = scratch / "child.qcow2";
    WriteBytes(parent, std::string(kMegabyte, '\0'));
    QemuOk("qemu-img",
           {"create", "-q", "-f", "qcow2", "-b", "gone.img", "-F", "raw", child.string(), "1M"});
    fs::remove(parent);
    auto opened = OpenQcow2Disk(OpenContainer(child, TFileAccess::ReadWrite), ParentsOf(child));
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_NE(std::get<std::string>(opened).find(parent.string()), std::string::npos)
        << std::get<std::string>(opened);
}

// An image with an internal snapshot QEMU made opens to be read by our
// engine, which refuses to write it with the count and what to do (as
// Windows says; on Linux writing it is left to QEMU's view), nothing
// written.
TEST(Qcow2Opening, AnImageWithASnapshotIsOnlyReadByOurEngineAndSaysHowToDeleteIt) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.qcow2";
    QemuOk("qemu-img", {"create", "-q", "-f", "qcow2", image.string(), "1M"});
    QemuOk("qemu-io", {"-f", "qcow2", "-c", "write -P 66 4096 512", image.string()});
    QemuOk("qemu-img", {"snapshot", "-c", "before-update", image.string()});
    const std::string file = ReadBytes(image);
    const std::string reason = "it holds 1 internal snapshot, which this program does not keep: "
                               "QEMU can delete them first (qemu-img snapshot -d)";
    {
        std::unique_ptr<TDisk> engine =
            OpenDisk(OpenContainer(image, TFileAccess::ReadWrite), image);
        ASSERT_TRUE(engine);
        EXPECT_EQ(PrepareQcow2Writing(*engine).value_or("writable"), reason);
        EXPECT_EQ(engine->Write(0, std::string(512, 'w')), Qcow2Error(TQcow2Error::WritingRefused));
        const std::optional<TLackedFeature> lacked =
            Qcow2LackedFeature(*OpenContainer(image, TFileAccess::Read), TImageAccess::ReadWrite);
        EXPECT_EQ(lacked ? lacked->Text : "writable", reason);
    }
    auto opened = OpenImageDisk(image, TImageAccess::Read);
    ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
    EXPECT_NE(dynamic_cast<const TQcow2Disk*>(std::get<TImageDisk>(opened).Disk.get()), nullptr)
        << "not read by our own engine";
    std::string sector(512, '\0');
    ASSERT_FALSE(std::get<TImageDisk>(opened).Disk->Read(4096, sector));
    EXPECT_EQ(sector, std::string(512, 'B'));
    opened = std::string();
    EXPECT_TRUE(ReadBytes(image) == file);
}

class Qcow2QemuFaultTest : public ::testing::TestWithParam<TFaultCase> {};

// An addition (a new L2 table and its cluster) failing at each write or
// flush in turn: QEMU reads the old disk or the new, and its check finds
// at most leaked clusters.
TEST_P(Qcow2QemuFaultTest, AFailedAdditionLeavesAtMostLeaks) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.qcow2";
    QemuOk("qemu-img",
           {"create", "-q", "-f", "qcow2", "-o", "cluster_size=4K", image.string(), "8M"});
    QemuOk("qemu-io", {"-f", "qcow2", "-c", "write -P 65 0 8192", image.string()});
    const std::string previousFile = ReadBytes(image);
    const std::string before = QemuReads(image, "qcow2");
    const std::uint64_t newAt = 5 * kMegabyte + 100;
    const std::string newBytes(3000, 'N');
    std::string after = before;
    after.replace(newAt, newBytes.size(), newBytes);
    for (int at = 1; at <= 5; ++at) {
        SCOPED_TRACE("failing at " + std::to_string(at));
        WriteBytes(image, previousFile);
        {
            auto faulty = OpenFaultyContainer(image, GetParam().Fault, at);
            auto disk = OpenDisk(faulty, image);
            ASSERT_TRUE(disk);
            if (!disk->Write(newAt, newBytes)) {
                EXPECT_TRUE(GetParam().Fault == TFault::FailFlush && at == 5);
                continue; // past its last flush: nothing failed
            }
        }
        std::string said;
        const int verdict = Check(image, &said);
        EXPECT_TRUE(verdict == 0 || verdict == 3) << said;
        EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
        const std::string now = QemuReads(image, "qcow2");
        EXPECT_TRUE(now == before || now == after);
        // And the disk takes the write again, leaving no error.
        {
            auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite), image);
            ASSERT_TRUE(disk);
            ASSERT_FALSE(disk->Write(newAt, newBytes));
            ASSERT_FALSE(disk->Flush());
        }
        EXPECT_TRUE(QemuReads(image, "qcow2") == after);
        const int again = Check(image, &said);
        EXPECT_TRUE(again == 0 || again == 3) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, Qcow2QemuFaultTest, ::testing::ValuesIn(kFaultCases),
                         FaultCaseName<::testing::TestParamInfo<TFaultCase>>);

struct TCutShape {
    const char* Name;
    // Grows the image before the write: the hole a file may end in.
    std::uint64_t PaddedTo;
    bool Compressed; // the cluster written over is a compressed one
};

void PrintTo(const TCutShape& shape, std::ostream* out) {
    *out << shape.Name;
}

class Qcow2QemuPowerCutTest : public ::testing::TestWithParam<TCutShape> {};

// A write over two clusters of an image in 512-byte clusters, one of them
// in a new L2 table (or both compressed), cut by the power at every flush
// with every combination of the sectors written since: each state QEMU
// checks with at most leaks, and reads as the old disk or the new. With
// the file padded to the 8 MB its refcount table covers, the write also
// moves the header to a larger table.
TEST_P(Qcow2QemuPowerCutTest, EveryStateACutLeavesChecksWithAtMostLeaks) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.qcow2";
    if (GetParam().Compressed) {
        const fs::path raw = scratch / "disk.raw";
        WriteBytes(raw, std::string(kMegabyte, 'q'));
        QemuOk("qemu-img", {"convert", "-q", "-c", "-f", "raw", "-O", "qcow2", "-o",
                            "cluster_size=512", raw.string(), image.string()});
    } else {
        QemuOk("qemu-img",
               {"create", "-q", "-f", "qcow2", "-o", "cluster_size=512", image.string(), "1M"});
        QemuOk("qemu-io", {"-f", "qcow2", "-c", "write -P 65 0 1024", image.string()});
    }
    if (GetParam().PaddedTo != 0)
        fs::resize_file(image, GetParam().PaddedTo);
    const std::string start = ReadBytes(image);
    const std::string oldDisk = QemuReads(image, "qcow2");
    auto recording = std::make_shared<TRecordingFile>(start);
    const std::uint64_t at = 600 * 1024 + 100;
    const std::string bytes(700, 'n');
    {
        auto disk = OpenDisk(recording, image);
        ASSERT_TRUE(disk);
        ASSERT_FALSE(disk->Write(at, bytes));
        ASSERT_FALSE(disk->Flush());
    }
    std::string newDisk = oldDisk;
    newDisk.replace(at, bytes.size(), bytes);
    // The refcount table's offset, in the header.
    const bool moved = recording->Bytes().compare(48, 8, start, 48, 8) != 0;
    EXPECT_EQ(moved, GetParam().PaddedTo != 0) << "the refcount table moved, or did not";

    std::string durable = start;
    std::map<std::uint64_t, std::string> pending;
    auto put = [](std::string& file, std::uint64_t offset, const std::string& piece) {
        if (file.size() < offset + piece.size())
            file.resize(offset + piece.size(), '\0');
        file.replace(offset, piece.size(), piece);
    };
    int states = 0;
    int leaking = 0;
    const fs::path state = scratch / "state.qcow2";
    auto checkEveryCombination = [&] {
        std::vector<std::pair<std::uint64_t, std::string>> pieces(pending.begin(), pending.end());
        ASSERT_LE(pieces.size(), 8u);
        for (std::uint32_t mask = 0; mask < (1u << pieces.size()); ++mask) {
            std::string file = durable;
            for (std::size_t i = 0; i < pieces.size(); ++i)
                if (mask & (1u << i))
                    put(file, pieces[i].first, pieces[i].second);
            ++states;
            WriteBytes(state, file);
            std::string said;
            const int verdict = Check(state, &said);
            ASSERT_TRUE(verdict == 0 || verdict == 3) << said;
            if (verdict == 3) {
                ++leaking;
                ASSERT_NE(said.find("leaked clusters"), std::string::npos) << said;
            }
            // A write over two clusters is two additions: each cluster old or new.
            const std::string reads = QemuReads(state, "qcow2");
            ASSERT_EQ(reads.size(), oldDisk.size());
            for (std::uint64_t cluster = 0; cluster < reads.size(); cluster += 512)
                ASSERT_TRUE(reads.compare(cluster, 512, oldDisk, cluster, 512) == 0 ||
                            reads.compare(cluster, 512, newDisk, cluster, 512) == 0)
                    << "cluster " << cluster / 512 << " is neither as it was nor as written";
        }
    };
    for (const TRecordingFile::TEvent& event : recording->Events()) {
        if (event.Flush) {
            checkEveryCombination();
            if (::testing::Test::HasFatalFailure())
                return;
            for (const auto& [offset, piece] : pending)
                put(durable, offset, piece);
            pending.clear();
            continue;
        }
        for (std::uint64_t sector = event.Offset / 512 * 512;
             sector < event.Offset + event.Bytes.size(); sector += 512) {
            std::string piece = pending.count(sector)     ? pending[sector]
                                : sector < durable.size() ? durable.substr(sector, 512)
                                                          : std::string();
            piece.resize(512, '\0');
            const std::uint64_t from = std::max(sector, event.Offset);
            const std::uint64_t to = std::min(sector + 512, event.Offset + event.Bytes.size());
            piece.replace(from - sector, to - from, event.Bytes, from - event.Offset, to - from);
            pending[sector] = piece;
        }
    }
    EXPECT_GT(states, 4);
    // Cuts between a cluster's refcount and its entries leave leaks, and
    // only leaks.
    EXPECT_GT(leaking, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Qcow2QemuPowerCutTest,
                         ::testing::Values(TCutShape{"NewClusters", 0, false},
                                           TCutShape{"OverCompressedClusters", 0, true},
                                           TCutShape{"GrowingTheRefcountTable",
                                                     8 * kMegabyte - 1024, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin
