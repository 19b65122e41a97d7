# The Debian package: `cpack -G DEB` (or the `package` target) in the build
# folder packs whatever install() puts in place, with the Debian extras that
# cmake/deb_staging.cmake adds to the staged tree.

set(CPACK_PACKAGE_NAME keldoran)
set(CPACK_PACKAGE_VENDOR "KELDORAN developers")
set(CPACK_PACKAGE_CONTACT "KELDORAN developers <keldoran@users.noreply.github.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/keldoran/keldoran")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen greyscale landscape viewer")
set(CPACK_PACKAGE_DESCRIPTION [[
KELDORAN reads a landscape file of hexadecimal samples, draws it on a
320x200 screen with a 256-entry grey palette, cleans it with a despeckle
pass and a smoothing pass, prints a caption and waits for one key. It is a
native rebuild of a DOS-era viewer, faithful to it pixel for pixel.

keldoran shows the landscape in a full-screen SDL2 window; keldoran-render
does the same without a display and writes the screen as an indexed PNG;
keldoran-encode makes a landscape file from a height-map picture.]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The copyright file in Debian's machine-readable format, from LICENSE.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${license}")
set(KELDORAN_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" body_start)
string(SUBSTRING "${license}" ${body_start} -1 license_body)
string(STRIP "${license_body}" license_body)
string(REGEX REPLACE "\n\n" "\n.\n" license_body "${license_body}")
string(REPLACE "\n" "\n " KELDORAN_LICENSE_TEXT " ${license_body}")
configure_file("${PROJECT_SOURCE_DIR}/packaging/copyright.in"
  "${PROJECT_BINARY_DIR}/packaging/copyright" @ONLY)

# The package's changelog must name the version being packed.
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/changelog" changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^keldoran \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog has no entry for ${PROJECT_VERSION} at the top; "
    "the Debian package will not build")
  set(CPACK_KELDORAN_CHANGELOG_STALE ON)
endif()

set(CPACK_KELDORAN_DOC_FILES
  "${PROJECT_SOURCE_DIR}/README.md"
  "${PROJECT_BINARY_DIR}/packaging/copyright")
set(CPACK_KELDORAN_CHANGELOG "${PROJECT_SOURCE_DIR}/packaging/changelog")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake")

include(CPack)
