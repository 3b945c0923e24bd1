# Debian's hardening flags, as `dpkg-buildflags` gives them with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all, for GCC and Clang alike: fortified
# libc functions, the strong stack protector with stack-clash protection,
# control-flow protection, format-string checks, position-independent
# executables, and relocations made read-only after immediate binding. The
# package's binaries are checked with hardening-check (tests/packaging).
option(KV_HARDEN "Build with Debian's hardening flags" ON)
if(NOT KV_HARDEN)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                    -Werror=format-security)
# Newer dpkg-buildflags add these; the marking takes effect once the C
# library's start files carry it too (Debian 12's do not).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  add_compile_options(-fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  add_compile_options(-mbranch-protection=standard)
endif()
# Fortification needs the optimiser, and the sanitizers bring checks of their
# own that it would only get in the way of.
if(NOT KV_SANITIZE AND NOT KV_FUZZ)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
