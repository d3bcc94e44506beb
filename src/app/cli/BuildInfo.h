// What `brisquel-cli --version` says of the build, written at each build
// (cmake/BuildInfo.cmake): the commit, the date and what is compiled in.
#pragma once

namespace brisquel::cli {

extern const char* const kBuildCommit;  // "3f8fa76d1a2b", with " with uncommitted changes"
extern const char* const kBuildDate;    // YYYY-MM-DD, SOURCE_DATE_EPOCH's where set
extern const char* const kCompiledIn;   // the backends and sanitizers, comma-separated

}  // namespace brisquel::cli
