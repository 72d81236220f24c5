# Read by CTest before any test (the top folder's TEST_INCLUDE_FILES, see QrxTesting.cmake):
# where the environment sets QRX_TEST_TIMEOUT_SCALE to a whole number, every test's TIMEOUT is
# that many times its own. The emulated machine sets it (scripts/guest/ctest-job.sh), where
# programs run 3 to 40 times slower than under the host's Wine; everywhere else the timeouts
# stay as the test folders set them.
if(NOT "$ENV{QRX_TEST_TIMEOUT_SCALE}" MATCHES "^[1-9][0-9]*$")
  return()
endif()

# CTest's set_tests_properties(TEST... PROPERTIES NAME VALUE...), with TIMEOUT scaled. Each
# property is set on its own so that list values (RESOURCE_LOCK and the like) pass on intact.
function(set_tests_properties)
  set(tests "")
  set(i 0)
  while(i LESS ARGC AND NOT "${ARGV${i}}" STREQUAL "PROPERTIES")
    list(APPEND tests "${ARGV${i}}")
    math(EXPR i "${i} + 1")
  endwhile()
  math(EXPR i "${i} + 1")
  while(i LESS ARGC)
    math(EXPR next "${i} + 1")
    set(name "${ARGV${i}}")
    set(value "${ARGV${next}}")
    if(name STREQUAL "TIMEOUT")
      math(EXPR value "${value} * $ENV{QRX_TEST_TIMEOUT_SCALE}")
    endif()
    _set_tests_properties(${tests} PROPERTIES "${name}" "${value}")
    math(EXPR i "${i} + 2")
  endwhile()
endfunction()
