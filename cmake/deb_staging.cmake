# Runs in cpack on the staged tree, before the .deb is made: adds what Debian
# wants of every package and compresses the manual pages install() placed,
# so a new page needs no change here. gzip -n keeps no name or time stamp,
# so the same tree gives the same package.

if(CPACK_KELDORAN_CHANGELOG_STALE)
  message(FATAL_ERROR "packaging/changelog needs an entry for ${CPACK_PACKAGE_VERSION} at the top")
endif()

set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")

function(gzip_in_place file)
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(GLOB_RECURSE pages LIST_DIRECTORIES false "${usr}/share/man/*")
list(FILTER pages EXCLUDE REGEX "\\.gz$")
foreach(page IN LISTS pages)
  gzip_in_place("${page}")
endforeach()

file(COPY ${CPACK_KELDORAN_DOC_FILES} DESTINATION "${doc}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY "${CPACK_KELDORAN_CHANGELOG}" DESTINATION "${doc}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
gzip_in_place("${doc}/changelog")

# Debian keeps documents over 4 kB compressed; copyright stays plain.
file(GLOB docs LIST_DIRECTORIES false "${doc}/*")
list(FILTER docs EXCLUDE REGEX "(/copyright|\\.gz)$")
foreach(file IN LISTS docs)
  file(SIZE "${file}" size)
  if(size GREATER 4096)
    gzip_in_place("${file}")
  endif()
endforeach()
