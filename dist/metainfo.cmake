# The AppStream metainfo from its template. The homepage and the screenshot are named only when
# the project has a published address; a package must not point at a local server.
# As a script: cmake -DIN=... -DOUT=... -DHOMEPAGE=... -DVERSION=... -P metainfo.cmake
function(pokoran_metainfo in out homepage version)
  set(PROJECT_VERSION ${version})
  set(POKORAN_METAINFO_LINKS "")
  set(POKORAN_METAINFO_SCREENSHOTS "")
  if(NOT homepage STREQUAL "")
    if(NOT homepage MATCHES "^https?://.+/$")
      message(FATAL_ERROR "POKORAN_HOMEPAGE must be an http(s) address ending in /, not '${homepage}'")
    endif()
    set(POKORAN_METAINFO_LINKS "<url type=\"homepage\">${homepage}</url>")
    # The ranking server publishes the screenshot with the web edition, at /play/.
    set(POKORAN_METAINFO_SCREENSHOTS "<screenshots>
    <screenshot type=\"default\">
      <caption>A win on the middle line</caption>
      <image>${homepage}play/screenshot.png</image>
    </screenshot>
  </screenshots>")
  endif()
  configure_file(${in} ${out} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  pokoran_metainfo(${IN} ${OUT} "${HOMEPAGE}" ${VERSION})
endif()
