# Every dependency comes from a Debian package installed by scripts/setup.sh.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(OPENGL REQUIRED IMPORTED_TARGET opengl)
pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)
# cpp-httplib's feature macros change its class layouts: every unit that
# includes it must see the same flags, so they come from its pkg-config file.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
find_package(nlohmann_json 3 REQUIRED)

add_library(kelvane_stb INTERFACE)
target_include_directories(kelvane_stb SYSTEM INTERFACE /usr/include/stb)

if(KELVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KELVANE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
