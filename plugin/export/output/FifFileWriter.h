// Writing the finished stream as the output file without ever leaving a truncated or
// half-replaced file: the bytes go to a new temporary file in the same folder, which is
// checked, flushed and closed, and only then takes the place of the target. On any failure
// the temporary file is deleted and an older file of that name stays as it was. Windows only.
#pragma once

#include <cstdint>

namespace ov::fractal {

enum class FileWrite {
  kInPlace,        // the file holds exactly the bytes
  kCreateFailed,   // no temporary file could be made in the folder
  kWriteFailed,    // writing, flushing or closing it failed (or wrote less)
  kReplaceFailed,  // it could not take the target's place
};

FileWrite WriteFileInPlace(const char* path, const std::uint8_t* bytes, std::uint32_t length);

}  // namespace ov::fractal
