// What a test program takes through operator new, for the tests that hold a decode to the
// memory it should need: the bytes held, their peak since a mark, the largest request; and a
// ceiling above which a request is refused as std::bad_alloc without being made, as a
// machine without that memory would refuse it. Linking AllocationMeter.cpp replaces the
// program's operator new and delete.
#pragma once

#include <cstddef>

namespace ov::testing::meter {

void Mark();  // the peak restarts from the bytes held now; the largest request from 0
std::size_t Held();
std::size_t PeakAboveMark();
std::size_t LargestRequest();  // since the mark, refused ones too
void RefuseAbove(std::size_t bytes);  // 0: no ceiling

}  // namespace ov::testing::meter
