# The tests' fixture keys, made once with the openssl command when the build
# is configured rather than in every test process (each test runs in a
# process of its own, and RSA key generation took most of their time).
find_program(OPENSSL_PROGRAM openssl REQUIRED)

# Makes rsa2048-SLOT.pem and ec-p256-SLOT.pem for slots 0 and 1 in folder,
# each only when it is not there yet.
function(drivesign_fixture_keys folder)
  file(MAKE_DIRECTORY ${folder})
  foreach(slot 0 1)
    foreach(key "rsa2048;-algorithm;RSA;-pkeyopt;rsa_keygen_bits:2048"
                "ec-p256;-algorithm;EC;-pkeyopt;ec_paramgen_curve:P-256")
      list(POP_FRONT key name)
      set(file ${folder}/${name}-${slot}.pem)
      if(NOT EXISTS ${file})
        execute_process(COMMAND ${OPENSSL_PROGRAM} genpkey ${key} -out ${file}.new
                        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
        if(NOT result EQUAL 0)
          message(FATAL_ERROR "openssl genpkey cannot make the fixture key ${file}")
        endif()
        file(RENAME ${file}.new ${file})
      endif()
    endforeach()
  endforeach()
endfunction()
