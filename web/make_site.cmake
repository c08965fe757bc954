# cmake -DMODULE=pokoran-web.wasm -DICONS=DIR -DSOURCE=web -DSCREENSHOT=dist/screenshot.png
#       -DOUTPUT=build/web -P make_site.cmake
# Puts the site together: index.html at the root, the module, scripts and style under names
# that carry their content's hash (so a server may keep them for a year), and the offline copy's
# worker with the list of those names.
foreach(variable MODULE ICONS SOURCE SCREENSHOT OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make_site.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
set(site_files "./")

# Replaces `from` by `to` in the variable `text`, which must hold it.
function(replace_once text from to)
  string(FIND "${${text}}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "make_site.cmake: '${from}' not found")
  endif()
  string(REPLACE "${from}" "${to}" replaced "${${text}}")
  set(${text} "${replaced}" PARENT_SCOPE)
endfunction()

# Writes `content` as STEM.HASH.EXTENSION and sets `name` to that file name.
function(write_hashed name stem extension content)
  string(SHA256 hash "${content}")
  string(SUBSTRING ${hash} 0 12 hash)
  set(file_name ${stem}.${hash}.${extension})
  file(WRITE ${OUTPUT}/${file_name} "${content}")
  set(${name} ${file_name} PARENT_SCOPE)
endfunction()

file(SHA256 ${MODULE} hash)
string(SUBSTRING ${hash} 0 12 hash)
set(module_name pokoran.${hash}.wasm)
file(COPY_FILE ${MODULE} ${OUTPUT}/${module_name})

file(READ ${SOURCE}/module.js module_js)
write_hashed(module_js_name module js "${module_js}")

file(READ ${SOURCE}/pokoran.js page_js)
replace_once(page_js "new URL('pokoran.wasm'" "new URL('${module_name}'")
replace_once(page_js "from './module.js'" "from './${module_js_name}'")
write_hashed(page_js_name pokoran js "${page_js}")

file(READ ${SOURCE}/pokoran.css style)
write_hashed(style_name pokoran css "${style}")

file(READ ${SOURCE}/index.html page)
# The icons pokoran-make-icons drew from the reel picture, as the desktop's menu icon.
foreach(size 32 180)
  set(icon ${ICONS}/${size}x${size}/apps/pokoran.png)
  file(SHA256 ${icon} hash)
  string(SUBSTRING ${hash} 0 12 hash)
  file(COPY_FILE ${icon} ${OUTPUT}/icon-${size}.${hash}.png)
  replace_once(page "href=\"icon-${size}.png\"" "href=\"icon-${size}.${hash}.png\"")
  list(APPEND site_files icon-${size}.${hash}.png)
endforeach()
replace_once(page "href=\"pokoran.css\"" "href=\"${style_name}\"")
replace_once(page "src=\"pokoran.js\"" "src=\"${page_js_name}\"")
replace_once(page "href=\"module.js\"" "href=\"${module_js_name}\"")
replace_once(page "href=\"pokoran.wasm\"" "href=\"${module_name}\"")
file(WRITE ${OUTPUT}/index.html "${page}")
# Published with the game for the desktop metainfo, which names it by this address.
file(COPY_FILE ${SCREENSHOT} ${OUTPUT}/screenshot.png)

list(APPEND site_files ${module_name} ${module_js_name} ${page_js_name} ${style_name})
string(SHA256 site_hash "${site_files}${page}")
string(SUBSTRING ${site_hash} 0 12 site_hash)
set(site_list "")
foreach(file ${site_files})
  string(APPEND site_list "'${file}', ")
endforeach()
string(REGEX REPLACE ", $" "" site_list "${site_list}")
file(READ ${SOURCE}/sw.js worker)
replace_once(worker "const SiteFiles = ['./'];" "const SiteFiles = [${site_list}];")
replace_once(worker "const CacheName = 'pokoran-site';" "const CacheName = 'pokoran-${site_hash}';")
file(WRITE ${OUTPUT}/sw.js "${worker}")
