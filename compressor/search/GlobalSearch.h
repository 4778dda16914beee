// Global search: a range block may take its domain block from anywhere in the decimated,
// contrast-scaled domain plane. All domain blocks are sorted once per run into a two-way
// classification tree by their signatures; each range block, under each isometry, descends
// the tree with its own signature and is compared only with the domains of its leaf.
#pragma once

#include <cstdint>

namespace ov::fxenc {

class AllocationTracker;
struct CompressorContext;
struct SearchJob;
struct DomainClassTree;

// The domains of the job's domain plane over width x height pixels, stepping by the job's
// domain step: their positions ((y << 16) | x), signatures and numbers. Domains that cross
// the first top block are left out, and in mode 2 flat blocks (signature bytes 1..15 all
// within 126..129). Returns the count.
std::uint32_t CollectDomainSignatures(const SearchJob& job, std::int32_t width, std::int32_t height, std::uint32_t mode,
                                      std::uint32_t* positions, std::uint32_t* indices, std::uint8_t* signatures);

// Builds the job's tree: 0; 1 when already built; -20 when memory runs out. Where the
// usable domain area holds no domain block, the domains come from the whole padded plane.
std::int32_t BuildDomainClassTree(CompressorContext& context, SearchJob& job);
// Fills one record per marked block: 0, or -16 when the tree is not built.
std::int32_t GlobalSearchRanges(CompressorContext& context, SearchJob& job);
// 0 after freeing the tree; 1 when nothing is built.
std::int32_t ReleaseDomainClassTree(CompressorContext& context, SearchJob& job);

// The leaf (0 .. 2^levels - 1) that a signature reaches.
std::uint32_t DescendClassTree(const DomainClassTree& tree, const std::uint8_t* signature);

}  // namespace ov::fxenc
