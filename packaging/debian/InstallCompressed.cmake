# Installs a file compressed with gzip, the way Debian wants changelogs and
# manual pages: at the highest level, and without the name and time stamp
# that would make two builds of the same sources differ. Runs at install
# time, so an install never ships a stale copy.
#
# Set by the caller: KV_GZIP, KV_FROM (the file), KV_TO (the installed name),
# KV_DESTINATION (relative to the prefix), KV_STAGE_DIR.
set(_kv_prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# One staging folder per prefix: installs into two prefixes may run at once.
string(MD5 _kv_key "${_kv_prefix}")
set(_kv_stage "${KV_STAGE_DIR}/${_kv_key}")
file(MAKE_DIRECTORY "${_kv_stage}")
execute_process(COMMAND "${KV_GZIP}" -9 -n -c "${KV_FROM}" OUTPUT_FILE "${_kv_stage}/${KV_TO}"
                RESULT_VARIABLE _kv_rc)
if(NOT _kv_rc EQUAL 0)
  message(FATAL_ERROR "compressing ${KV_FROM} failed")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KV_DESTINATION}" TYPE FILE
     FILES "${_kv_stage}/${KV_TO}")
