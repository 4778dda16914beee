// The tables a search builds for one run, kept in the run's search job: built by a set-up
// call, read by the search, freed by the matching release, all inside one dispatcher call.
// Every block comes from the run's tracker; each family has a built flag, so a set-up
// refuses to build twice and a release knows what there is to free.
#pragma once

#include <cstdint>

namespace ov::fxenc {

// Local search of 2x2 and 4x4 blocks.
struct SmallBlockTables {
  bool candidatesBuilt = false;
  bool windowsBuilt = false;
  std::int32_t* domainBase = nullptr;    // T(c) for every range coordinate
  std::int32_t* classOffsets = nullptr;  // per border class, the linear offset of each listed candidate
  // Per block position of the range area (raster order): its border class, with
  // kCheckedBlock set when its candidates must be checked against the domain area.
  std::uint16_t* blockClasses = nullptr;
  std::uint32_t blockSide = 0;
  std::uint32_t contrastScale = 0;
  std::uint16_t* windowMeans = nullptr;  // mean x 8 of the window at every domain-plane position
  void* windowCopies = nullptr;          // the window's pixels at every position
  std::uint32_t valueWidth = 0;          // bytes per copied value
  std::uint32_t shift = 0;               // copied values are pixel << shift
  std::uint32_t* penalty = nullptr;      // decimation penalty at every position (2x2 only)
};
inline constexpr std::uint16_t kCheckedBlock = 0x8000;

// Local search of 8x8 and larger blocks.
struct LargeBlockTables {
  bool built = false;
  std::int32_t* domainBase = nullptr;
  std::uint16_t* windowMeans = nullptr;
};

// The global search's classification of domain blocks by signature.
struct DomainClassTree {
  bool built = false;
  std::uint32_t buildMode = 0;
  std::uint32_t levels = 0;  // L: 2^L leaves
  std::uint32_t domainCount = 0;
  std::uint32_t* positions = nullptr;    // (y << 16) | x per domain
  std::uint8_t* signatures = nullptr;    // 16 bytes per domain
  std::uint32_t* indices = nullptr;      // the domains, each node's ones a contiguous slice
  std::uint32_t* sliceCounts = nullptr;  // 2^L entries
  std::uint32_t* sliceStarts = nullptr;
  std::uint8_t* decisions = nullptr;  // 2^L tables of 256 bytes; table 2^l + n is node n of level l
  bool paddedArea = false;            // domains taken from the whole padded plane
};

}  // namespace ov::fxenc
