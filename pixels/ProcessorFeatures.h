// What the processor offers the vector paths, probed once per process, and the one switch
// that forces the plain paths everywhere: the environment variable OV_PLAIN_PASSES set to
// anything but empty or "0". The plain paths give the same samples; they are the reference.
#pragma once

namespace ov {

// Always on x86_64, probed with CPUID on 32-bit x86, never elsewhere.
bool ProcessorHasSSE2();
bool ProcessorHasSSSE3();
// Also requires that the operating system saves the 256-bit registers.
bool ProcessorHasAVX2();

// Reads OV_PLAIN_PASSES now.
bool PlainPathsRequested();

}  // namespace ov
