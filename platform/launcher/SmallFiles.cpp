/*
 * Reads and writes small files whole. The readers return empty text when a file cannot be opened.
 * The writers and the copy return whether every byte got out, and a failed copy leaves errno set.
 */
#include "platform/launcher/SmallFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace ov::launcher {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out.flush());
}

bool AppendFileBytes(const std::string& path, const std::string& bytes) {
  // The file is made 0600 only when it is missing, and one write that lands short counts as a
  // failure.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  close(fd);
  return written == ssize_t(bytes.size());
}

bool CopyFileBytes(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // Without O_CREAT the target must already exist, and O_NOFOLLOW refuses a symlink at that path.
  const int out = open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  bool copied = out >= 0;
  char buffer[1 << 16];
  while (copied) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      copied = n == 0;
      break;
    }
    for (ssize_t done = 0; copied && done < n;) {
      const ssize_t w = write(out, buffer + done, std::size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A write that returns 0 ends the copy as failed instead of looping forever.
      copied = w > 0;
      done += w > 0 ? w : 0;
    }
  }
  // errno is saved before the closes, which may change it.
  const int why = errno;
  if (out >= 0 && close(out) != 0 && copied) copied = false;
  close(in);
  // When no errno was saved, EIO is reported.
  if (!copied) errno = why != 0 ? why : EIO;
  return copied;
}

}  // namespace ov::launcher
