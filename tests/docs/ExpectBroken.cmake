# Runs the link check on the planted page and passes only when it fails there,
# naming exactly the planted broken links and passing the ones that resolve.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PYTHON} ${SCRIPT} broken WORKING_DIRECTORY ${DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output)
message("${output}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a page with broken links")
endif()
foreach(expected
    "broken/README.md:5: missing.md: no such file"
    "broken/README.md:6: README.md#no-such-heading: no heading with the anchor #no-such-heading"
    "broken/README.md:7: other.md#nor-here: no heading with the anchor #nor-here"
    "broken/README.md:8: other.txt#anywhere: no heading with the anchor #anywhere"
    "broken/README.md:9: gone.md: no such file"
    "7 relative links checked, 5 broken")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not reported: ${expected}")
  endif()
endforeach()
