# Build speed: the compiler cache and the linker.
#
# ccache keys each compilation on its command line and input paths. Paths
# below CCACHE_BASEDIR are hashed relative to the build directory and
# CCACHE_NOHASHDIR leaves the working directory out, so a clone at any place
# (CI checks out fresh trees at paths nobody knows beforehand) hits the
# entries a clone elsewhere filled. The settings ride on the launcher, so
# they need nothing in the user's ccache configuration.
find_program(CCACHE_PROGRAM ccache)
find_program(RLX_ENV_PROGRAM env)
if(CCACHE_PROGRAM AND RLX_ENV_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      "${RLX_ENV_PROGRAM}" "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" "CCACHE_NOHASHDIR=1" "${CCACHE_PROGRAM}")
elseif(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# The linker: each test program links the large static libraries with their
# debug information, three build trees over, which the default BFD linker
# does several times slower than mold or lld. RLX_LINKER picks one by name
# (mold, lld, gold, bfd); empty takes the first of mold and lld that the
# compiler accepts, else the compiler's default.
set(RLX_LINKER "" CACHE STRING "Linker for -fuse-ld= (mold, lld, gold, bfd); empty: mold or lld when present")
include(CheckLinkerFlag)
if(RLX_LINKER)
  set(_rlx_linkers ${RLX_LINKER})
else()
  set(_rlx_linkers mold lld)
endif()
foreach(_rlx_linker IN LISTS _rlx_linkers)
  check_linker_flag(CXX "-fuse-ld=${_rlx_linker}" RLX_LINKER_${_rlx_linker}_WORKS)
  if(RLX_LINKER_${_rlx_linker}_WORKS)
    add_link_options("-fuse-ld=${_rlx_linker}")
    message(STATUS "Linker: ${_rlx_linker}")
    break()
  elseif(RLX_LINKER)
    message(FATAL_ERROR "RLX_LINKER=${RLX_LINKER}: the compiler cannot link with -fuse-ld=${RLX_LINKER}")
  endif()
endforeach()
