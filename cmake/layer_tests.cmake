# A layer's test program that runs on every platform: one test per case on
# Linux; under Wine (Windows) one test for the whole program, since every
# test process starts Wine in a new prefix, with the emulator's status for a
# program it cannot run (see tests/windows) counted as skipped.
function(drivesign_layer_tests target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES SKIP_RETURN_CODE 77)
  else()
    gtest_discover_tests(${target})
  endif()
endfunction()
