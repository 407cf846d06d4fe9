# Every dependency comes from a Debian package installed by scripts/setup.sh.
# Each library is looked for only for the configured components that use it,
# so a tree of devhost and vistrel needs neither FFmpeg nor cpp-httplib.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# The dynamic loader's library as a target: every link item names a target
# (CMAKE_LINK_LIBRARIES_ONLY_TARGETS), so a misspelt one fails at configure time.
add_library(kelvane::dl INTERFACE IMPORTED GLOBAL)
set_target_properties(kelvane::dl PROPERTIES INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")

# kelvane_find(<dependency>...): the imported targets of each dependency, made
# once and visible to the whole tree.
#   sqlite   PkgConfig::SQLITE3        sodium   PkgConfig::SODIUM
#   egl      PkgConfig::EGL            opengl   PkgConfig::OPENGL
#   kissfft  PkgConfig::KISSFFT        httplib  PkgConfig::HTTPLIB
#   ffmpeg   PkgConfig::FFMPEG         json     nlohmann_json::nlohmann_json
#   stb      kelvane_stb               gtest    GTest::gtest, GTest::gmock, GTest::gtest_main
#   benchmark  benchmark::benchmark, benchmark::benchmark_main
function(kelvane_find)
  set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
  foreach(dep IN LISTS ARGN)
    if(dep STREQUAL "sqlite")
      if(NOT TARGET PkgConfig::SQLITE3)
        pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET GLOBAL sqlite3)
      endif()
    elseif(dep STREQUAL "sodium")
      if(NOT TARGET PkgConfig::SODIUM)
        pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
      endif()
    elseif(dep STREQUAL "egl")
      if(NOT TARGET PkgConfig::EGL)
        pkg_check_modules(EGL REQUIRED IMPORTED_TARGET GLOBAL egl)
      endif()
    elseif(dep STREQUAL "opengl")
      if(NOT TARGET PkgConfig::OPENGL)
        pkg_check_modules(OPENGL REQUIRED IMPORTED_TARGET GLOBAL opengl)
      endif()
    elseif(dep STREQUAL "kissfft")
      if(NOT TARGET PkgConfig::KISSFFT)
        pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET GLOBAL kissfft-float)
      endif()
    elseif(dep STREQUAL "httplib")
      # cpp-httplib's feature macros change its class layouts: every unit that
      # includes it must see the same flags, so they come from its pkg-config file.
      if(NOT TARGET PkgConfig::HTTPLIB)
        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
      endif()
    elseif(dep STREQUAL "ffmpeg")
      if(NOT TARGET PkgConfig::FFMPEG)
        pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL
                          libavformat libavcodec libavutil libswscale libswresample)
      endif()
    elseif(dep STREQUAL "json")
      if(NOT TARGET nlohmann_json::nlohmann_json)
        find_package(nlohmann_json 3 REQUIRED)
      endif()
    elseif(dep STREQUAL "stb")
      if(NOT TARGET kelvane_stb)
        add_library(kelvane_stb INTERFACE)
        target_include_directories(kelvane_stb SYSTEM INTERFACE /usr/include/stb)
      endif()
    elseif(dep STREQUAL "gtest")
      if(NOT TARGET GTest::gtest)
        if(KELVANE_SANITIZE)
          # The sanitized tree marks what a vector holds beyond its size as
          # out of bounds (cmake/Sanitizers.cmake). Every piece of code that
          # grows a vector must then do the marking too, GoogleTest's own
          # included, or its vectors read as overflowing: it is built here,
          # from the sources Debian ships with it, with the tree's flags.
          set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest is built into the sanitized tree, not installed" FORCE)
          # Its own lists make the GTest:: names the tests link.
          add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
        else()
          find_package(GTest REQUIRED)
        endif()
      endif()
    elseif(dep STREQUAL "benchmark")
      if(NOT TARGET benchmark::benchmark)
        find_package(benchmark REQUIRED)
      endif()
    else()
      message(FATAL_ERROR "kelvane_find: no dependency called \"${dep}\"")
    endif()
  endforeach()
endfunction()

# What each part of the tree uses.
set(KELVANE_USES_plugin_support json)
set(KELVANE_USES_devhost egl opengl json stb)
set(KELVANE_USES_dusklet json)
set(KELVANE_USES_murmel sodium sqlite json stb)
set(KELVANE_USES_rivulo httplib ffmpeg json stb)
set(KELVANE_USES_zephalo kissfft json)
set(KELVANE_USES_korvid json)

kelvane_find(${KELVANE_USES_plugin_support})
foreach(name IN LISTS KELVANE_ENABLED_COMPONENTS)
  kelvane_find(${KELVANE_USES_${name}})
endforeach()
if(KELVANE_BUILD_TESTS)
  kelvane_find(gtest)
endif()
if(KELVANE_BUILD_BENCH)
  kelvane_find(benchmark)
endif()
