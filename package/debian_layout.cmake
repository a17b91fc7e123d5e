# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once the files of the Debian package
# are staged, to give them the layout Debian expects of a package, which a
# plain install does not need:
#   - the program stripped as dh_strip strips it (symbols, .comment, .note);
#   - the manual page compressed;
#   - the package's changelog, compressed, beside its copyright file, its
#     newest entry naming this package's version;
#   - lintian's overrides for what this package does on purpose.
# gzip -n leaves the name and the time out of the header, so the package's
# contents do not depend on the clock.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${root}/bin/dialzon")
  message(FATAL_ERROR "no staged program at ${root}/bin/dialzon")
endif()

find_program(DIALZON_STRIP strip REQUIRED)
find_program(DIALZON_GZIP gzip REQUIRED)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

run(${DIALZON_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded
    "${root}/bin/dialzon")

file(GLOB pages "${root}/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  run(${DIALZON_GZIP} -9nf "${page}")
endforeach()

set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(STRINGS "${CPACK_DIALZON_DEBIAN_CHANGELOG}" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^dialzon \\(${version}\\) ")
  message(FATAL_ERROR "${CPACK_DIALZON_DEBIAN_CHANGELOG} begins with \"${newest}\"; "
                      "its newest entry must be for version ${version}")
endif()
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
configure_file("${CPACK_DIALZON_DEBIAN_CHANGELOG}" "${doc}/changelog.Debian" COPYONLY)
run(${DIALZON_GZIP} -9nf "${doc}/changelog.Debian")

set(overrides "${root}/share/lintian/overrides")
configure_file("${CPACK_DIALZON_LINTIAN_OVERRIDES}" "${overrides}/${CPACK_PACKAGE_NAME}" COPYONLY)

# Whatever the umask, folders and the program are rwxr-xr-x, files rw-r--r--.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" OR path STREQUAL "${root}/bin/dialzon")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
