# Writes and installs the .desktop file at install time rather than at
# configure time: its Exec line must name the binary under the prefix that is
# actually installed to (`cmake --install --prefix`, or /usr inside a
# package), and only the install step knows that prefix. GLib ignores an
# entry whose Exec program cannot be found, and a bare name would depend on
# PATH, so the path is absolute.
#
# The package build stages through DESTDIR and keeps the real prefix here.
#
# Set by the caller: KV_TEMPLATE, KV_STAGE_DIR, KV_BINDIR, KV_BINARY_NAME,
# KV_WM_CLASS, KESTROVANE_IDENTIFIER.
set(_kv_prefix "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH _kv_prefix NORMALIZE)
cmake_path(APPEND _kv_prefix "${KV_BINDIR}" "${KV_BINARY_NAME}" OUTPUT_VARIABLE _kv_binary)

# Desktop Entry quoting: a literal % is doubled (field codes); a path with
# reserved characters is double-quoted with ", `, $ and \ escaped, and every
# backslash is then escaped once more because the value is a string.
string(REPLACE "%" "%%" _kv_exec "${_kv_binary}")
if(NOT _kv_exec MATCHES "^[A-Za-z0-9_./+,:@=%-]+$")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" _kv_exec "${_kv_exec}")
  string(REPLACE "\\" "\\\\" _kv_exec "\"${_kv_exec}\"")
endif()
if(_kv_exec MATCHES "[\n\r\t]")
  message(FATAL_ERROR "cannot write a desktop entry for the binary path '${_kv_binary}'")
endif()

set(KV_DESKTOP_EXEC "${_kv_exec}")
# One staging folder per prefix: installs into two prefixes may run at once.
string(MD5 _kv_key "${_kv_prefix}")
set(_kv_entry "${KV_STAGE_DIR}/${_kv_key}/${KESTROVANE_IDENTIFIER}.desktop")
configure_file("${KV_TEMPLATE}" "${_kv_entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${_kv_entry}")
