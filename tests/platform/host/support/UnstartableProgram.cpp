// A test program that Wine cannot start: it imports the probe's library, which is not beside
// it (it lies in a folder of its own). It ends in Wine's loader, before it prints anything;
// its run must say so, with Wine's own words on it.
#include <cstdint>
#include <cstdio>

extern "C" __declspec(dllimport) std::int32_t __cdecl ProbeLibraryWrite(const wchar_t* name, std::uint32_t* error);

int main() {
  std::uint32_t error = 0;
  std::printf("started\n");
  return ProbeLibraryWrite(L"unstartable.txt", &error) == 1 ? 0 : 1;
}
