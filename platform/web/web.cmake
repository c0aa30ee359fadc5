# The game for a web page, built with Emscripten (included by the top
# CMakeLists.txt when the toolchain is Emscripten's). tools/build_web.sh
# configures it with the native build's make_glyphs and make_sounds.
#
# The result is one static folder, ${CMAKE_BINARY_DIR}/web: index.html,
# page.js and page.css (the page around the canvas), tamafuri.js and
# tamafuri.wasm (the game and the browser kit), tamafuri.data (the default
# sounds), layout.js, controls.js, packs.js and offline.js (the page on
# touch screens, full screen, level packs, offline), manifest.webmanifest
# and its icons (installing the page), sw.js (the service worker that keeps
# the build for offline play, made last from the hashes of all the rest).
# Any static web host can serve it as it is.

set(TAMAFURI_MAKE_SOUNDS "" CACHE FILEPATH "A make_sounds for this machine, for the default sounds")
if(NOT TAMAFURI_MAKE_SOUNDS)
  message(FATAL_ERROR "The browser build needs TAMAFURI_MAKE_SOUNDS: a make_sounds built natively")
endif()
set(TAMAFURI_MAKE_ICON "" CACHE FILEPATH "A make_icon for this machine, for the home-screen icons")
if(NOT TAMAFURI_MAKE_ICON)
  message(FATAL_ERROR "The browser build needs TAMAFURI_MAKE_ICON: a make_icon built natively")
endif()
# Emscripten's own Node.js runs tools/web_offline.mjs.
find_program(TAMAFURI_NODE NAMES node nodejs REQUIRED)

set(WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(WEB_SOUNDS ${CMAKE_BINARY_DIR}/sounds)
add_custom_command(OUTPUT ${WEB_SOUNDS}/Music/MENU_MUSIC
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_SOUNDS}
  COMMAND ${TAMAFURI_MAKE_SOUNDS} ${WEB_SOUNDS}
  DEPENDS ${TAMAFURI_MAKE_SOUNDS}
  COMMENT "Making the default sounds"
  VERBATIM)
add_custom_target(web_sounds DEPENDS ${WEB_SOUNDS}/Music/MENU_MUSIC)

add_library(kit_web OBJECT platform/web/kit_web.cpp)
target_link_libraries(kit_web PUBLIC tamafuri_core)

add_executable(tamafuri_web app/main_web.cpp)
target_link_libraries(tamafuri_web PRIVATE tamafuri_core kit_web solver)
add_dependencies(tamafuri_web web_sounds)
set_target_properties(tamafuri_web PROPERTIES
  OUTPUT_NAME tamafuri
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${WEB_DIR}
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/kit_web.js)
target_link_options(tamafuri_web PRIVATE
  # The game's blocking loops sleep through Asyncify; these kit calls wait
  # (the last until the page has stored the game's saves).
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=['kit_web_wait','kit_web_show','kit_web_keep_files']"
  -sASYNCIFY_STACK_SIZE=65536
  # No wait is reached through a function pointer (a menu's draw step never
  # waits): only direct calls need the unwinding code (15 % less code).
  -sASYNCIFY_IGNORE_INDIRECT=1
  -sENVIRONMENT=web
  # The solver of ?watch= remembers many positions.
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=['FS','UTF8ToString','addRunDependency','removeRunDependency','HEAPU8']"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/platform/web/kit_web.js"
  # The default sounds, linked into the game folder by the page unless muted.
  "SHELL:--preload-file ${WEB_SOUNDS}/Sound_Effect@/data/Sound_Effect"
  "SHELL:--preload-file ${WEB_SOUNDS}/Music@/data/Music")

set(WEB_PAGE_FILES index.html page.js page.css layout.js controls.js packs.js offline.js manifest.webmanifest)
set(web_page_outputs)
foreach(f ${WEB_PAGE_FILES})
  add_custom_command(OUTPUT ${WEB_DIR}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/platform/web/${f} ${WEB_DIR}/${f}
    DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/${f}
    VERBATIM)
  list(APPEND web_page_outputs ${WEB_DIR}/${f})
endforeach()
set(WEB_ICONS ${CMAKE_BINARY_DIR}/icons)
add_custom_command(OUTPUT ${WEB_ICONS}/512x512/tamafuri.png
  COMMAND ${TAMAFURI_MAKE_ICON} --sizes ${WEB_ICONS} 192 512
  DEPENDS ${TAMAFURI_MAKE_ICON}
  COMMENT "Drawing the home-screen icons"
  VERBATIM)
# The icons and the service worker, after everything else is in the folder
# (run on every build: it rewrites nothing that has not changed).
add_custom_target(web ALL
  COMMAND ${TAMAFURI_NODE} ${CMAKE_SOURCE_DIR}/tools/web_offline.mjs ${WEB_DIR} ${WEB_ICONS}
  DEPENDS tamafuri_web ${web_page_outputs} ${WEB_ICONS}/512x512/tamafuri.png
    ${CMAKE_SOURCE_DIR}/platform/web/sw.js ${CMAKE_SOURCE_DIR}/tools/web_offline.mjs
  COMMENT "Keeping the build for offline play (sw.js)"
  VERBATIM)
