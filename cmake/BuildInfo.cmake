# Run at every build (cmake -P): writes what `brisquel-cli --version` says of
# the build into OUTPUT, rewriting it only when that changed, so that an
# unchanged tree relinks nothing.
#   SOURCE_DIR  the source tree: its commit, and whether files differ from it
#   OUTPUT      the C++ file to write
#   COMPILED_IN what the configuration built in (backends, sanitizers)
# The date is the day of the build in UTC, or SOURCE_DATE_EPOCH's where that
# is set (string(TIMESTAMP) reads it), so that a rebuild gives the same files.
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --show-toplevel
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(commit "none: not built from a git work tree")
# A tree unpacked inside another work tree is not that tree's commit.
if(top AND EXISTS "${top}" AND EXISTS "${SOURCE_DIR}")
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(top STREQUAL source)
    execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND git -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes ERROR_QUIET)
    if(head)
      set(commit ${head})
      if(changes)
        string(APPEND commit " with uncommitted changes")
      endif()
    endif()
  endif()
endif()
string(TIMESTAMP date "%Y-%m-%d" UTC)
file(WRITE ${OUTPUT}.new "// Written by cmake/BuildInfo.cmake at each build.
#include \"app/cli/BuildInfo.h\"

namespace brisquel::cli {

const char* const kBuildCommit = \"${commit}\";
const char* const kBuildDate = \"${date}\";
const char* const kCompiledIn = \"${COMPILED_IN}\";

}  // namespace brisquel::cli
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
