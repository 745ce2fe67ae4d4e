// The whole FAT volume checked before its first write: every directory of
// the tree and every chain, in one map of which chain owns each cluster, in
// time and memory linear in the volume's size whatever its entries claim.
// It reads only. What it finds is either damage, which refuses the volume,
// or what a cut save of ours left, which the repair may put right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorbin {

struct TVolumeCheck {
    // What is damaged, for the user ("\WINDOWS\WIN.INI and \MSDOS.SYS share
    // cluster 812"); empty when the volume is sound.
    std::string Damage;
    // Lost chains that a save record or a removed leftover of ours names,
    // each from its first cluster on as the FAT that DOS reads has them:
    // nothing else owns them, and they are to be freed.
    std::vector<std::vector<std::uint32_t>> OurLostChains;
    // Clusters whose entries differ between the FAT copies only as a cut
    // save of ours leaves them, and that are not freed above: the first
    // copy's entry is to be written to the others.
    std::vector<std::uint32_t> CopiesToMend;
    // The root's slots that hold notes of ours (save records, and removed
    // temporary files that still name a cluster), to be cleared once the
    // above is done, so that no old note ever names clusters that another
    // program took since.
    std::vector<std::size_t> NoteSlots;
    // Entries 0 in the FAT that DOS reads, before anything is freed.
    std::uint32_t FreeClusters = 0;
};

} // namespace quorbin
