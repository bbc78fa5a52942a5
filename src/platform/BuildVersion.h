// The build's version, as every front end shows it: MAJOR.MINOR.BUILD, the
// build number being the repository's commit count (cmake/Version.cmake).
#pragma once

#include <string_view>

namespace zv {

// "1.1.303"; "1.1.0" for a build made without the repository's history.
std::string_view BuildVersion();
// What else tells this build apart: "commit 4ad9cd3a1b2c", or why it has no
// number ("unnumbered build: a shallow clone"). Empty when nothing is known.
std::string_view BuildNote();

}  // namespace zv
