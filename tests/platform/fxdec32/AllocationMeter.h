// What a test program takes, for the tests that hold a decode to the memory it should need:
// every block from operator new and every block of the image library's allocator (which
// takes its memory from malloc), in every build. The bytes held, their peak since a mark,
// the largest request; and a ceiling above which a request is refused without being made,
// as a machine without that memory would refuse it (std::bad_alloc from operator new, null
// from the library). Linking AllocationMeter.cpp replaces the program's operator new and
// delete and watches the library's allocator from before main.
#pragma once

#include <cstddef>

namespace ov::testing::meter {

void Mark();  // the peak restarts from the bytes held now; the largest request from 0
std::size_t PeakAboveMark();
std::size_t LargestRequest();  // since the mark, refused ones too
void RefuseAbove(std::size_t bytes);  // 0: no ceiling

}  // namespace ov::testing::meter
