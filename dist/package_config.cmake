# Read by cpack before it writes the packages.
# Every file's time is the commit's (dist/CMakeLists.txt), unless SOURCE_DATE_EPOCH is set.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_POKORAN_SOURCE_DATE_EPOCH}")
endif()
# The packages install under /usr, the service's defaults in /etc/default; a server built for
# another prefix looks for them elsewhere (`make package` builds for /usr).
if(NOT CPACK_POKORAN_DEFAULTS_FILE STREQUAL "/etc/default/pokoran-ranking" AND
   NOT CPACK_POKORAN_DEFAULTS_FILE STREQUAL "")
  message(WARNING "pokoran-ranking was built to read ${CPACK_POKORAN_DEFAULTS_FILE}; its "
                  "package installs /etc/default/pokoran-ranking. Build with "
                  "-DCMAKE_INSTALL_PREFIX=/usr to package it.")
endif()
