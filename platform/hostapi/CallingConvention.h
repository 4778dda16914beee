// The one calling convention of every function that crosses a module boundary by pointer:
// the plug-ins' entry points, the host's procedures and callbacks, and the fxdec32 ordinals.
// 64-bit Windows has a single convention; on i686 it must be spelt out, and cdecl (the
// caller cleans the stack) stays safe even when a caller passes more arguments than a
// function reads.
#pragma once

#if defined(__i386__) || defined(_M_IX86)
#define OV_CDECL __cdecl
#else
#define OV_CDECL
#endif
