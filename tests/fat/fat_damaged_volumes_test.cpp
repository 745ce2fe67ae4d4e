// A save into a volume damaged anywhere in its tree, as the store makes it
// from a user's image: refused before anything is written, the image byte
// for byte as it was; or, where the oddity harms no file, saved with every
// other file as it was, read through either FAT copy.
#include "volume_store.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace quorbin::test {
namespace {

constexpr const char* kSystem = "MSDOS.SYS";
constexpr const char* kStartCopy = "MSDOS.BAK";
constexpr const char* kRootFile = "COMMAND.COM";
constexpr const char* kDepthOneFile = "WINDOWS/WIN.INI";
constexpr const char* kDepthThreeFile = "WINDOWS/SYSTEM/DEEP/DEEP.TXT";
constexpr const char* kDepthThreeNeighbour = "WINDOWS/SYSTEM/DEEP/E07.TXT";
constexpr const char* kFolder = "WINDOWS/SYSTEM";
constexpr const char* kDepthThreeFolder = "WINDOWS/SYSTEM/DEEP";

// The tree every case starts from. Clusters are of 512 bytes; each file
// spans several, and the two deeper folders hold enough entries to span two.
struct TPlantedFile {
    std::string Path;
    std::string Bytes;
};

std::string FillFor(const std::string& path, std::size_t bytes) {
    std::string fill;
    for (int line = 0; fill.size() < bytes; ++line)
        fill += path + " line " + std::to_string(line) + "\r\n";
    fill.resize(bytes);
    return fill;
}

std::vector<TPlantedFile> PlantedFiles() {
    std::vector<TPlantedFile> files = {
        {"IO.SYS", FillFor("IO.SYS", 1100)},
        {kSystem, Windows98SystemFile()},
        {kStartCopy, FillFor(kStartCopy, 1500)},
        {kRootFile, FillFor(kRootFile, 1700)},
        {kDepthOneFile, FillFor(kDepthOneFile, 1200)},
        {kDepthThreeFile, FillFor(kDepthThreeFile, 1400)},
    };
    for (int i = 1; i <= 20; ++i) {
        const std::string name = (i < 10 ? "F0" : "F") + std::to_string(i) + ".DLL";
        files.push_back({std::string(kFolder) + "/" + name, FillFor(name, 100)});
    }
    for (int i = 1; i <= 18; ++i) {
        const std::string name = (i < 10 ? "E0" : "E") + std::to_string(i) + ".TXT";
        files.push_back({std::string(kDepthThreeFolder) + "/" + name, FillFor(name, 60)});
    }
    return files;
}

TVolumeFormat FormatFor(int fatBits) {
    switch (fatBits) {
    case 12:
        return {12, 512, 1, 1440};
    case 16:
        return {16, 512, 1, 4096};
    default:
        return {32, 512, 1, 33792};
    }
}

// mmd and one mcopy per folder; the system files hidden as Windows keeps them.
void PlantTree(TToolVolume& volume) {
    volume.Mtools("mmd", {"::/WINDOWS", std::string("::/") + kFolder,
                          std::string("::/") + kDepthThreeFolder});
    std::map<std::string, std::vector<const TPlantedFile*>> byFolder;
    const std::vector<TPlantedFile> files = PlantedFiles();
    for (const TPlantedFile& file : files) {
        const std::size_t slash = file.Path.rfind('/');
        byFolder[slash == std::string::npos ? "" : file.Path.substr(0, slash)].push_back(&file);
    }
    for (const auto& [folder, inFolder] : byFolder) {
        TScratchFolder sources;
        std::vector<std::string> arguments;
        for (const TPlantedFile* file : inFolder) {
            const std::string name = file->Path.substr(file->Path.rfind('/') + 1);
            WriteBytes(sources / name, file->Bytes);
            arguments.push_back((sources / name).string());
        }
        arguments.push_back("::/" + folder + (folder.empty() ? "" : "/"));
        volume.Mtools("mcopy", arguments);
    }
    volume.Mtools("mattrib", {"+r", "+h", "+s", "::/IO.SYS", std::string("::/") + kSystem});
}

// The planted volume of each FAT type, made once; each case starts from
// its bytes. One volume serves every case of its type, so that mtools and
// fsck.fat are handed only the blocks a case changed.
TToolVolume& PlantedVolume(int fatBits) {
    struct TPlanted {
        std::unique_ptr<TToolVolume> Volume;
        std::string Bytes;
    };
    static std::map<int, TPlanted> planted;
    TPlanted& found = planted[fatBits];
    if (!found.Volume) {
        found.Volume = std::make_unique<TToolVolume>(FormatFor(fatBits));
        PlantTree(*found.Volume);
        EXPECT_EQ(found.Volume->FsckProblems(), "") << "the planted volume is clean";
        found.Bytes = found.Volume->Disk().Bytes();
    }
    found.Volume->Disk().Bytes() = found.Bytes;
    return *found.Volume;
}

enum class TDamage {
    // Refused: the whole volume is checked before the first write.
    Loop,            // the chain's last cluster leads back to its first
    LeavesVolume,    // its first cluster leads past the volume's last cluster
    FreeInChain,     // its first cluster's entry is free: the chain runs into a free cluster
    FreeAtEnd,       // its last cluster's entry is free instead of an end mark
    BadAtEnd,        // its last cluster's entry marks a bad cluster
    Freed,           // all its clusters marked free in both FATs, as damaged FAT sectors
    FreedInFirstFat, // the same in the first FAT only: the copies differ as no cut save leaves them
    CrossLinked,     // its last cluster leads into the other's last cluster
    SameStart,       // it starts at the other's first cluster
    // Harmless: saved, the oddity kept as it was.
    LongerChain, // its chain runs one cluster past what its size needs
    LostChain,   // a chain of three clusters that no entry owns, in the first free clusters
};

bool Harmless(TDamage damage) {
    return damage == TDamage::LongerChain || damage == TDamage::LostChain;
}

const char* DamageName(TDamage damage) {
    static const char* const kNames[] = {
        "Loop",        "LeavesVolume", "FreeInChain", "FreeAtEnd",   "BadAtEnd",  "Freed",
        "FreedInFat1", "CrossLinked",  "SameStart",   "LongerChain", "LostChain",
    };
    return kNames[static_cast<int>(damage)];
}

struct TDamageCase {
    TDamage Damage;
    std::string Path;  // whose chain is damaged; empty for a lost chain
    std::string Other; // the one it is cross-linked with
};

// A case's name for the test list: "CrossLinked_MSDOS_SYS_WITH_DEEP_TXT".
std::string CaseName(const TDamageCase& test) {
    std::string name = DamageName(test.Damage);
    for (const std::string* path : {&test.Path, &test.Other}) {
        if (path->empty())
            continue;
        name += path == &test.Other ? "_with_" : "_";
        const std::string last = path->substr(path->rfind('/') + 1);
        for (char c : last)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        // The depth of the folder that holds it, the root being 0.
        const auto depth = std::count(path->begin(), path->end(), '/');
        if (depth > 0)
            name += "_inDepth" + std::to_string(depth);
    }
    return name;
}

std::vector<TDamageCase> DamageCases() {
    // Where a damage of one chain is put: the root (the system file itself
    // and another), files in folders at depth one and three, and two folders.
    const char* const places[] = {kSystem,         kRootFile, kDepthOneFile,
                                  kDepthThreeFile, kFolder,   kDepthThreeFolder};
    std::vector<TDamageCase> cases;
    for (TDamage damage :
         {TDamage::Loop, TDamage::LeavesVolume, TDamage::FreeInChain, TDamage::FreeAtEnd,
          TDamage::BadAtEnd, TDamage::Freed, TDamage::FreedInFirstFat})
        for (const char* place : places)
            cases.push_back({damage, place, ""});
    // Cross-links of the store's files with files and folders in folders at
    // any depth, and of two files that are none of the store's.
    const std::pair<const char*, const char*> crossLinks[] = {
        {kSystem, kDepthThreeFile},
        {kDepthOneFile, kSystem},
        {kStartCopy, kDepthThreeFolder},
        {kFolder, kSystem},
        {kSystem, kFolder},
        {kDepthThreeFolder, kStartCopy},
        {kDepthOneFile, kDepthThreeFile},
        {kRootFile, kDepthThreeNeighbour},
    };
    for (const auto& [from, into] : crossLinks)
        cases.push_back({TDamage::CrossLinked, from, into});
    cases.push_back({TDamage::SameStart, kDepthThreeFile, kSystem});
    cases.push_back({TDamage::SameStart, kDepthThreeNeighbour, kDepthOneFile});
    for (const char* place : {kSystem, kRootFile, kDepthOneFile, kDepthThreeFile})
        cases.push_back({TDamage::LongerChain, place, ""});
    cases.push_back({TDamage::LostChain, "", ""});
    return cases;
}

// Puts the damage into the volume. Returns the FAT entries that must stay
// as they are in a harmless case: cluster and the value it holds.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Damage(TVolumeSurgery& surgery, int fatBits,
                                                            const TDamageCase& test) {
    std::vector<std::uint32_t> chain;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
    if (!test.Path.empty()) {
        chain = surgery.PathChain(test.Path);
        if (chain.empty()) {
            ADD_FAILURE() << test.Path << " has no chain to damage";
            return kept;
        }
    }
    switch (test.Damage) {
    case TDamage::Loop:
        surgery.SetFatEntry(chain.back(), chain.front());
        break;
    case TDamage::LeavesVolume:
        surgery.SetFatEntry(chain.front(), surgery.ClusterCount() + 2);
        break;
    case TDamage::FreeInChain:
        surgery.SetFatEntry(chain.front(), 0);
        break;
    case TDamage::FreeAtEnd:
        surgery.SetFatEntry(chain.back(), 0);
        break;
    case TDamage::BadAtEnd:
        surgery.SetFatEntry(chain.back(), surgery.BadMark());
        break;
    case TDamage::Freed:
    case TDamage::FreedInFirstFat:
        for (std::uint32_t cluster : chain)
            surgery.SetFatEntry(cluster, 0, test.Damage == TDamage::Freed ? -1 : 0);
        break;
    case TDamage::CrossLinked:
        surgery.SetFatEntry(chain.back(), surgery.PathChain(test.Other).back());
        break;
    case TDamage::SameStart:
        surgery.SetPathStartCluster(test.Path, surgery.PathStartCluster(test.Other));
        break;
    case TDamage::LongerChain: {
        const std::uint32_t extra = surgery.FreeClusterList(1).at(0);
        surgery.SetFatEntry(chain.back(), extra);
        surgery.SetFatEntry(extra, surgery.EndMark());
        chain.push_back(extra);
        // The system file's old clusters go with the save; another file keeps all of its.
        if (test.Path != kSystem)
            for (std::uint32_t cluster : chain)
                kept.push_back({cluster, surgery.FatEntry(cluster)});
        break;
    }
    case TDamage::LostChain: {
        const std::vector<std::uint32_t> lost = surgery.FreeClusterList(3);
        surgery.SetFatEntry(lost[0], lost[1]);
        surgery.SetFatEntry(lost[1], lost[2]);
        surgery.SetFatEntry(lost[2], surgery.EndMark());
        if (fatBits == 32)
            surgery.SetFsInfoNextFree(lost[0]); // where a FAT32 allocator starts looking
        for (std::uint32_t cluster : lost)
            kept.push_back({cluster, surgery.FatEntry(cluster)});
        break;
    }
    }
    return kept;
}

const std::vector<TProfileEntry> kNewValues = {{"BootDelay", "7"}};

// One case on the planted volume of its FAT type.
void SaveIntoDamaged(int fatBits, const TDamageCase& test) {
    TToolVolume& volume = PlantedVolume(fatBits);
    TVolumeSurgery surgery(volume, fatBits);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> kept =
        Damage(surgery, fatBits, test);
    ASSERT_NE(volume.FsckProblems(), "") << "the damage should be there for fsck.fat to see";

    TVolumeImageFile image(volume);
    auto opened = image.OpenStore();

    if (!Harmless(test.Damage)) {
        if (const std::string* refusal = std::get_if<std::string>(&opened)) {
            EXPECT_NE(refusal->find("is damaged"), std::string::npos) << *refusal;
            EXPECT_NE(refusal->find("disk check"), std::string::npos) << *refusal;
            EXPECT_NE(refusal->find(image.Path().string()), std::string::npos)
                << "the message names the image: " << *refusal;
        } else {
            ADD_FAILURE() << "the damaged volume was opened for a save";
            try {
                std::get<TBootStore>(opened).SetOptionValues(kNewValues);
            } catch (const EBootFileError& error) {
                // What matters below is whether anything was written before it failed.
                std::cout << "the save failed: " << error.Detail() << "\n";
            }
        }
        EXPECT_TRUE(image.HoldsTheVolume()) << "the damaged image must not be written";
        return;
    }

    ASSERT_TRUE(std::holds_alternative<TBootStore>(opened)) << std::get<std::string>(opened);
    ASSERT_NO_THROW(std::get<TBootStore>(opened).SetOptionValues(kNewValues));
    opened = std::string("closed"); // the image's hold goes before the tools read it
    image.ReadBack();

    std::map<std::string, std::string> expected;
    for (const TPlantedFile& file : PlantedFiles())
        expected[file.Path] = file.Bytes;
    // What the save changes: the system file, and its copies of the file as found.
    expected[kStartCopy] = Windows98SystemFile();
    expected["MSDOS.INI"] = Windows98SystemFile();
    for (int copy : {0, 1}) {
        SCOPED_TRACE(copy == 0 ? "through the first FAT" : "through the second FAT");
        if (copy == 1) {
            std::string& bytes = volume.Disk().Bytes();
            bytes.replace(surgery.FatOffset(0), surgery.FatBytes(),
                          bytes.substr(surgery.FatOffset(1), surgery.FatBytes()));
        }
        std::map<std::string, std::string> found = ReadTree(volume);
        const std::string saved = found[kSystem];
        EXPECT_NE(saved.find("BootDelay=7"), std::string::npos) << saved;
        found.erase(kSystem);
        std::map<std::string, std::string> others = expected;
        others.erase(kSystem);
        for (const auto& [path, bytes] : others)
            EXPECT_TRUE(found.contains(path) && found[path] == bytes) << path << " changed";
        EXPECT_EQ(found.size(), others.size()) << "no file more, none less";
        for (const auto& [cluster, value] : kept)
            EXPECT_EQ(surgery.FatEntry(cluster, copy), value)
                << "FAT entry of cluster " << cluster << " in copy " << copy + 1;
    }
}

// The cases of one FAT type run in one test, so that its volume is planted
// once: they are a table, each failure named by its case.
class FatDamagedVolume : public testing::TestWithParam<int> {};

TEST_P(FatDamagedVolume, RefusedUnchangedOrSavedWithEveryOtherFileKept) {
    for (const TDamageCase& test : DamageCases()) {
        SCOPED_TRACE(CaseName(test));
        SaveIntoDamaged(GetParam(), test);
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, FatDamagedVolume, testing::Values(12, 16, 32),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Fat" + std::to_string(info.param);
                         });

} // namespace
} // namespace quorbin::test
