# Whether keldoran-render can be linked as a static position-independent
# executable: with no shared libraries to load and relocate, a short run
# starts in a fraction of the time. It needs the static libpng, zlib and
# C++ run time and objects compiled position-independent (the default of
# Debian's compilers); where any of that is missing it is linked as usual.
# A static executable that is not position-independent starts no faster: its
# first exception sorts every unwinding table.
option(KELDORAN_STATIC_RENDER "Link keldoran-render as a static PIE where the static libraries exist" ON)

set(KELDORAN_RENDER_STATIC_PIE OFF)
# The sanitizers' run times cannot be linked statically.
if(KELDORAN_STATIC_RENDER AND NOT KELDORAN_SANITIZE AND NOT KELDORAN_FUZZERS)
  find_library(KELDORAN_PNG_STATIC NAMES libpng16.a libpng.a)
  find_library(KELDORAN_ZLIB_STATIC NAMES libz.a)
  if(KELDORAN_PNG_STATIC AND KELDORAN_ZLIB_STATIC)
    include(CheckCXXSourceCompiles)
    include(CMakePushCheckState)
    cmake_push_check_state(RESET)
    set(CMAKE_REQUIRED_QUIET ON)
    set(CMAKE_REQUIRED_INCLUDES ${PNG_INCLUDE_DIRS})
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    set(CMAKE_REQUIRED_LIBRARIES ${KELDORAN_PNG_STATIC} ${KELDORAN_ZLIB_STATIC} m)
    check_cxx_source_compiles([[
      #include <png.h>
      #include <stdexcept>
      int main() {
        try { throw std::runtime_error(png_get_libpng_ver(nullptr)); } catch (const std::exception&) {}
        return 0;
      }]] KELDORAN_LINKS_STATIC_PIE)
    cmake_pop_check_state()
    set(KELDORAN_RENDER_STATIC_PIE ${KELDORAN_LINKS_STATIC_PIE})
  endif()
endif()
if(KELDORAN_RENDER_STATIC_PIE)
  message(STATUS "keldoran-render: static PIE")
else()
  message(STATUS "keldoran-render: linked against shared libraries")
endif()
