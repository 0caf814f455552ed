// The 3D viewer library that HTML reports embed.
#ifndef TJ_SCORE_VIEWER_LIBRARY_H
#define TJ_SCORE_VIEWER_LIBRARY_H

#include <string_view>

namespace tj {

/// The text of 3Dmol.js (third_party/3dmol), as the program was built with it.
std::string_view viewerLibrary();

}  // namespace tj

#endif
