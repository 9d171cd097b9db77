# xh_add_test(NAME name COMMAND script.sh [ARGS...] [DEPENDS targets...])
#
# Registers a real-window test (a bash script that sources tools/xharness/
# xharness.sh through $XHARNESS): it runs under a time limit of 60 seconds and
# counts as skipped when it exits with 77, which the harness does only when no
# X server can be started.
function(xh_add_test)
  cmake_parse_arguments(XH "" "NAME" "COMMAND" ${ARGN})
  add_test(NAME ${XH_NAME} COMMAND bash ${XH_COMMAND})
  set_tests_properties(${XH_NAME} PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 60
    LABELS xreal
    ENVIRONMENT "XHARNESS=${CMAKE_SOURCE_DIR}/tools/xharness/xharness.sh")
endfunction()
