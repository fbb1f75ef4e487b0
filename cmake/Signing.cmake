# Authenticode signatures. When KROVLIN_SIGN_CERT (PEM certificate, or chain) and
# KROVLIN_SIGN_KEY (PEM private key) name files, every executable passed to krovlin_sign() is
# signed right after it is linked, with a SHA-256 digest. Empty settings: unsigned build.
set(KROVLIN_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate (PEM) for the executables")
set(KROVLIN_SIGN_KEY "" CACHE FILEPATH "Private key (PEM) of the code-signing certificate")
set(KROVLIN_SIGN_DESCRIPTION "Krovlin Setup" CACHE STRING "Program name shown with the signature")

function(krovlin_sign target)
  if(NOT KROVLIN_SIGN_CERT OR NOT KROVLIN_SIGN_KEY)
    return()
  endif()
  if(NOT EXISTS "${KROVLIN_SIGN_CERT}" OR NOT EXISTS "${KROVLIN_SIGN_KEY}")
    message(FATAL_ERROR "KROVLIN_SIGN_CERT or KROVLIN_SIGN_KEY does not name a file")
  endif()
  find_program(KROVLIN_OSSLSIGNCODE osslsigncode REQUIRED)
  # Signed into a second file, then moved over the linked one: an interrupted signing never
  # leaves a half-written executable behind.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${KROVLIN_OSSLSIGNCODE} sign -certs "${KROVLIN_SIGN_CERT}" -key "${KROVLIN_SIGN_KEY}"
            -h sha256 -n "${KROVLIN_SIGN_DESCRIPTION}"
            -in "$<TARGET_FILE:${target}>" -out "$<TARGET_FILE:${target}>.signed"
    COMMAND ${CMAKE_COMMAND} -E rename "$<TARGET_FILE:${target}>.signed" "$<TARGET_FILE:${target}>"
    COMMENT "Signing $<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()
