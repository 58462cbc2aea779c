# Public root certificates built into the download client.
#
# The client trusts only the certificates compiled into the program, never the system's store
# at run time. They are taken at build time from the Mozilla set that Debian's ca-certificates
# package ships, one PEM file per certificate in /usr/share/ca-certificates/mozilla, and
# written into a generated C++ source that defines
#   extern const char kRootCertificatesPem[];        // the PEM text, NUL-terminated
#   extern const std::size_t kRootCertificatesPemSize; // its length without the NUL
#   extern const std::size_t kRootCertificateCount;
# in namespace tulvo::http.
#
# Not /etc/ssl/certs/ca-certificates.crt: that bundle also holds whatever the build machine's
# administrator added to its own trust (a company's or a sandbox's intercepting authority),
# which must never ship inside the program.
#
# Included from src/http/CMakeLists.txt, this file defines tulvo_embed_root_certificates();
# run with `cmake -P` it is the generator itself (DIR=<folder of *.crt> OUT=<output>).

if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB pems "${DIR}/*.crt")
  list(SORT pems)
  if(NOT pems)
    message(FATAL_ERROR "No root certificates in ${DIR} (Debian package ca-certificates)")
  endif()
  set(body "")
  set(count 0)
  foreach(pem IN LISTS pems)
    file(STRINGS "${pem}" lines)
    set(inside OFF)
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL "-----BEGIN CERTIFICATE-----")
        if(inside)
          message(FATAL_ERROR "${pem}: certificate not closed before another begins")
        endif()
        set(inside ON)
      elseif(NOT inside)
        # Anything between certificates (comments, blank lines) is left out.
        continue()
      elseif(line STREQUAL "-----END CERTIFICATE-----")
        set(inside OFF)
        math(EXPR count "${count} + 1")
      elseif(NOT line MATCHES "^[A-Za-z0-9+/=]*$")
        message(FATAL_ERROR "${pem}: unexpected line inside a certificate: ${line}")
      endif()
      string(APPEND body "    \"${line}\\n\"\n")
    endforeach()
    if(inside)
      message(FATAL_ERROR "${pem}: certificate not closed")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${DIR}: no complete certificate found")
  endif()
  file(WRITE "${OUT}.tmp"
       "// Generated from ${DIR} at build time; do not edit.\n"
       "#include <cstddef>\n\n"
       "namespace tulvo::http {\n\n"
       "extern const char kRootCertificatesPem[];\n"
       "extern const std::size_t kRootCertificatesPemSize;\n"
       "extern const std::size_t kRootCertificateCount;\n\n"
       "const char kRootCertificatesPem[] =\n${body};\n"
       "const std::size_t kRootCertificatesPemSize = sizeof(kRootCertificatesPem) - 1;\n"
       "const std::size_t kRootCertificateCount = ${count};\n\n"
       "}  // namespace tulvo::http\n")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

set(TULVO_ROOT_CERTIFICATES_DIR "/usr/share/ca-certificates/mozilla" CACHE PATH
    "Folder of the Mozilla root certificates (*.crt, PEM) built into the download client")
set(_tulvo_root_certificates_script "${CMAKE_CURRENT_LIST_FILE}")

# Adds the generated source of the built-in root certificates to `target`.
function(tulvo_embed_root_certificates target)
  file(GLOB pems CONFIGURE_DEPENDS "${TULVO_ROOT_CERTIFICATES_DIR}/*.crt")
  if(NOT pems)
    message(FATAL_ERROR "No root certificates in ${TULVO_ROOT_CERTIFICATES_DIR}; "
                        "install the Debian package ca-certificates")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/root_certificates.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DDIR=${TULVO_ROOT_CERTIFICATES_DIR} -DOUT=${out}
            -P ${_tulvo_root_certificates_script}
    DEPENDS ${pems} "${_tulvo_root_certificates_script}"
    COMMENT "Embedding the public root certificates"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
