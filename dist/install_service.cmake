# Installs pokoran-ranking's systemd unit and defaults file for the prefix of this install (run
# by `cmake --install` and by CPack): under the prefix, so an install into /usr/local leaves
# nothing outside it and a unit systemd finds (/usr/local/lib/systemd/system); with the prefix
# /usr, a package's, at Debian's /lib/systemd/system and /etc/default. The unit starts the
# program installed beside it and reads the defaults file installed with it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(unit_dir /lib/systemd/system)
  set(defaults_dir /etc/default)
else()
  set(unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
  set(defaults_dir ${CMAKE_INSTALL_PREFIX}/etc/default)
endif()
set(DEFAULTS_FILE ${defaults_dir}/pokoran-ranking)
set(PROGRAM ${CMAKE_INSTALL_PREFIX}/${POKORAN_SERVICE_BINDIR}/pokoran-ranking)
set(made ${POKORAN_SERVICE_WORK})
configure_file(${POKORAN_SERVICE_SOURCE}/pokoran-ranking.service.in
  ${made}/pokoran-ranking.service @ONLY)
configure_file(${POKORAN_SERVICE_SOURCE}/pokoran-ranking.default ${made}/pokoran-ranking COPYONLY)
file(INSTALL ${made}/pokoran-ranking.service DESTINATION ${unit_dir}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL ${made}/pokoran-ranking DESTINATION ${defaults_dir}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
