// The system's processes as /proc shows them: a process's start time (which tells it from a
// later process given the same number), the program it runs, the pipes it holds, and the
// processes of this user whose environment holds an entry.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ov::launcher {

// The start time of a process (the 22nd field of its stat); empty when there is none.
std::string ProcessStart(pid_t pid);
// Whether the process pid is the one that started at start and still runs: never for an empty
// start, nor for a process that has ended and waits for its parent to take its status.
bool ProcessIs(pid_t pid, const std::string& start);
// The file name of the program a process runs ("wineserver64", "Xvfb"); empty when unknown.
std::string ProcessProgram(pid_t pid);
// The pipes a process holds open, as their inode numbers, sorted; empty when it cannot be read.
std::vector<unsigned long> ProcessPipes(pid_t pid);
// The processes whose environment holds entry ("NAME=value") exactly, this one left out.
std::vector<pid_t> ProcessesWithEnvironment(const std::string& entry);

}  // namespace ov::launcher
