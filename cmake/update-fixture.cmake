# The self-update tests' throw-away keys: a passwordless minisign key pair, a CA and a certificate
# for 127.0.0.1 signed by it, made once per build folder into `dir`; they never leave it. The
# address is named as a DNS name too, for curl's Schannel backend, which matches a certificate
# verified against a CA file by its DNS names only.
#   vantor_update_fixture(<dir> <variable>): sets <variable> to the Base64 text of the public key.
function(vantor_update_fixture dir variable)
  find_program(MINISIGN minisign REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  find_program(OPENSSL openssl REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  macro(run_tool)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir} RESULT_VARIABLE failed OUTPUT_QUIET
                    ERROR_VARIABLE errors)
    if(failed)
      message(FATAL_ERROR "${ARGN}: ${errors}")
    endif()
  endmacro()
  if(NOT EXISTS ${dir}/server.crt)
    file(REMOVE_RECURSE ${dir})
    file(MAKE_DIRECTORY ${dir})
    run_tool(${MINISIGN} -G -W -p minisign.pub -s minisign.key)
    set(ec -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    file(WRITE ${dir}/san.ext "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\n")
    run_tool(${OPENSSL} req -x509 ${ec} -keyout ca.key -out ca.crt -days 3650 -subj /CN=vantor-test-ca)
    run_tool(${OPENSSL} req ${ec} -keyout server.key -out server.csr -subj /CN=127.0.0.1)
    run_tool(${OPENSSL} x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 3650
             -extfile san.ext -out server.crt)
  endif()
  execute_process(COMMAND ${OPENSSL} base64 -A -in ${dir}/minisign.pub OUTPUT_VARIABLE pubkey
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${variable} ${pubkey} PARENT_SCOPE)
endfunction()
