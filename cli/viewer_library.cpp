// 3Dmol.js (BSD-3-Clause, third_party/3dmol) taken into the program by the
// assembler when it is built, so that a report carries the library whole and
// its page needs no network; the program then depends on no file at run
// time. TJ_VIEWER_LIBRARY names the file; TJ_VIEWER_LIBRARY_SHA256, its
// checksum, makes a changed library a changed source for the compiler cache.
#include "viewer_library.h"

#include <cstddef>

extern "C" const char tj_viewer_library[];
extern "C" const char tj_viewer_library_end[];

__asm__(
    ".section .rodata\n"
    ".global tj_viewer_library\n"
    ".global tj_viewer_library_end\n"
    "tj_viewer_library:\n"
    ".incbin \"" TJ_VIEWER_LIBRARY
    "\"\n"
    "tj_viewer_library_end:\n"
    ".byte 0\n"
    ".previous\n");

namespace tj {

namespace {
[[maybe_unused]] constexpr char kLibraryChecksum[] = TJ_VIEWER_LIBRARY_SHA256;
}  // namespace

std::string_view viewerLibrary() {
  return {tj_viewer_library,
          static_cast<std::size_t>(tj_viewer_library_end - tj_viewer_library)};
}

}  // namespace tj
