# The browser build: platform/web and apps/town-web, linked to a .js + .wasm + .data triple
# that our own page (apps/town-web/page) loads. `scripts/web` builds this preset, then
# precompresses and serves the site folder.
find_program(PYFTSUBSET pyftsubset REQUIRED)
set(TOWN_FONT_SOURCE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" CACHE FILEPATH
    "The interface font the browser build subsets")
if(NOT EXISTS "${TOWN_FONT_SOURCE}")
  message(FATAL_ERROR "${TOWN_FONT_SOURCE} is missing (fonts-dejavu-core; scripts/bootstrap installs it)")
endif()

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS platform/web/*.cpp)
add_library(platform_web STATIC ${WEB_SOURCES})
target_link_libraries(platform_web PUBLIC engine platform_audio)

set(TOWN_SITE_DIR "${CMAKE_BINARY_DIR}/site")
set(TOWN_DATA_DIR "${CMAKE_BINARY_DIR}/data")

# Only the glyphs the interface bakes (printable ASCII, the multiplication sign, the
# ellipsis), with kerning: a twentieth of the font, and the same frames. The font editor's
# timestamp table (FFTM) goes too, named so that the subsetter does not warn of it.
set(TOWN_FONT_SUBSET "${TOWN_DATA_DIR}/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
add_custom_command(
  OUTPUT "${TOWN_FONT_SUBSET}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${TOWN_DATA_DIR}/fonts/truetype/dejavu"
  COMMAND ${PYFTSUBSET} "${TOWN_FONT_SOURCE}" --unicodes=U+0020-007E,U+00D7,U+2026 --layout-features=kern
          --no-hinting --desubroutinize --drop-tables+=FFTM --output-file=${TOWN_FONT_SUBSET}
  DEPENDS "${TOWN_FONT_SOURCE}"
  COMMENT "Subsetting the interface font")
add_custom_target(town_web_font DEPENDS "${TOWN_FONT_SUBSET}")

file(GLOB_RECURSE TOWN_ASSET_FILES CONFIGURE_DEPENDS "${TOWN_ASSET_DIR}/*")
add_executable(town-web apps/town-web/main.cpp apps/town-web/AtlasWorker.cpp)
# The game's module reads the interface's atlases from /interface, where the page puts what its
# workers baked with this same module (apps/town-web/AtlasWorker.cpp, page/atlas-worker.js).
target_compile_definitions(platform_gles3 PRIVATE TOWN_BAKED_ATLASES="/interface")
add_dependencies(town-web town_web_font)
set_target_properties(town-web PROPERTIES OUTPUT_NAME town RUNTIME_OUTPUT_DIRECTORY "${TOWN_SITE_DIR}" SUFFIX ".js")
target_link_libraries(town-web PRIVATE app_common platform_web platform_gles3)
set_property(TARGET town-web APPEND PROPERTY LINK_DEPENDS ${TOWN_ASSET_FILES} "${TOWN_FONT_SUBSET}")
target_link_options(town-web PRIVATE
  "SHELL:--preload-file ${TOWN_ASSET_DIR}@/assets"
  "SHELL:--preload-file ${TOWN_DATA_DIR}/fonts@/usr/share/fonts"
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web,worker
  -sEXIT_RUNTIME=0
  -sMALLOC=emmalloc
  -sSUPPORT_LONGJMP=0
  -sFILESYSTEM=1
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,FS,HEAPF32,HEAPU8,HEAP32
  # What the page does not use: no eval, TextDecoder always there, the WebGL 2 context as it is
  # (the renderer enables no extension and reads no version string), no WebGL 1 uniform pools.
  -sDYNAMIC_EXECUTION=0
  -sTEXTDECODER=2
  -sGL_EMULATE_GLES_VERSION_STRING_FORMAT=0
  -sGL_EXTENSIONS_IN_PREFIXED_FORMAT=0
  -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
  -sGL_SUPPORT_SIMPLE_ENABLE_EXTENSIONS=0
  -sGL_POOL_TEMP_BUFFERS=0
  -sINCOMING_MODULE_JS_API=noInitialRun,instantiateWasm,canvas,arguments,preRun,print,printErr,setStatus,monitorRunDependencies,locateFile,onAbort,onRuntimeInitialized)

# town.js through the Closure Compiler (its native binary from npm, tools/web/closure: Debian's
# Emscripten ships none), handed to em++ at the link through its EM_CLOSURE_COMPILER. Emscripten
# 3.1.6 names a language the compiler no longer knows and externs its newer releases carry
# themselves, hence the language named again and its warnings off. Closure renames every property
# it is not told of: the names town.js shares with the page are in tools/web/closure/externs.js.
set(TOWN_CLOSURE_COMPILER "${CMAKE_SOURCE_DIR}/tools/web/closure/node_modules/google-closure-compiler-linux/compiler"
    CACHE FILEPATH "The Closure Compiler the browser build runs on town.js")
if(NOT EXISTS "${TOWN_CLOSURE_COMPILER}")
  message(FATAL_ERROR "${TOWN_CLOSURE_COMPILER} is missing (scripts/bootstrap --with site installs it)")
endif()
set(TOWN_CLOSURE_EXTERNS "${CMAKE_SOURCE_DIR}/tools/web/closure/externs.js")
set_target_properties(town-web PROPERTIES
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;EM_CLOSURE_COMPILER=${TOWN_CLOSURE_COMPILER}")
set_property(TARGET town-web APPEND PROPERTY LINK_DEPENDS "${TOWN_CLOSURE_EXTERNS}")
target_link_options(town-web PRIVATE
  "SHELL:--closure 1"
  "SHELL:--closure-args '--language_in=ECMASCRIPT_NEXT --jscomp_off=* --externs=${TOWN_CLOSURE_EXTERNS}'")

# Emscripten's own wasm-opt pass runs once; run to a fixed point it finds about 2 % more to
# drop (raw; brotli packs the difference far less). The module uses the wasm exception
# instructions, so the pass is told of them.
find_program(TOWN_WASM_OPT wasm-opt REQUIRED)
add_custom_command(TARGET town-web POST_BUILD
  COMMAND ${TOWN_WASM_OPT} -Oz --converge --mvp-features --enable-exception-handling --zero-filled-memory "${TOWN_SITE_DIR}/town.wasm"
          -o "${TOWN_SITE_DIR}/town.wasm"
  COMMENT "Shrinking town.wasm")

# The page and its worker beside the build's output: their scripts shortened by the Closure
# Compiler's simple pass (local names, white space and the like: every global and property keeps
# its name; page.js stays strict as its source is), the rest copied.
file(GLOB TOWN_PAGE_FILES CONFIGURE_DEPENDS apps/town-web/page/*)
set(_page_scripts)
foreach(script_strict IN ITEMS "page.js|true" "atlas-worker.js|false")
  string(REPLACE "|" ";" _pair "${script_strict}")
  list(GET _pair 0 _script)
  list(GET _pair 1 _strict)
  set(_source "${CMAKE_CURRENT_SOURCE_DIR}/apps/town-web/page/${_script}")
  list(REMOVE_ITEM TOWN_PAGE_FILES "${_source}")
  add_custom_command(
    OUTPUT "${TOWN_SITE_DIR}/${_script}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${TOWN_SITE_DIR}"
    COMMAND "${TOWN_CLOSURE_COMPILER}" --compilation_level SIMPLE_OPTIMIZATIONS --language_in ECMASCRIPT_NEXT
            --language_out NO_TRANSPILE --emit_use_strict=${_strict} --js "${_source}"
            --js_output_file "${TOWN_SITE_DIR}/${_script}"
    DEPENDS "${_source}" "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Shortening ${_script}")
  list(APPEND _page_scripts "${TOWN_SITE_DIR}/${_script}")
endforeach()
add_custom_target(town_web_page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${TOWN_SITE_DIR}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TOWN_PAGE_FILES} "${TOWN_SITE_DIR}"
  DEPENDS ${TOWN_PAGE_FILES} ${_page_scripts})
add_dependencies(town-web town_web_page)

# Optimisation, file by file. The game is built for size (-Oz), but Emscripten adds
# -fno-inline-functions to every compile at -Oz, which leaves even a vector's size() or glm's
# vector sum a call: -finline-functions takes that back, and inlining what costs less than its call
# makes town.wasm both smaller and faster. The files the frame spends most of its time in are
# built for speed (-O2) instead; never both on one line, where emcc's flag would still apply.
# The fast files: the draw list, the interface's building and the transforms, a fifth of the
# frame's time at -Oz (bench/README.md, "The browser build's optimisation, file by file").
set(TOWN_WEB_FAST_SOURCES
    "^platform/gles3/(DrawList|InterfaceBuilder|InterfaceMesh|SpriteGeometry)\\.cpp$"
    "^engine/core/Transform\\.cpp$")
set(TOWN_WEB_SMALL_OPTIONS -Oz -finline-functions)
# Every library and program of this folder, so that one added later is not left at no level.
get_property(_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
foreach(_target IN LISTS _targets)
  get_target_property(_type ${_target} TYPE)
  if(NOT _type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
    continue()
  endif()
  get_target_property(_sources ${_target} SOURCES)
  foreach(_source IN LISTS _sources)
    cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE _absolute)
    cmake_path(RELATIVE_PATH _absolute BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE _relative)
    set(_options ${TOWN_WEB_SMALL_OPTIONS})
    foreach(_pattern IN LISTS TOWN_WEB_FAST_SOURCES)
      if(_relative MATCHES "${_pattern}")
        set(_options -O2)
      endif()
    endforeach()
    set_property(SOURCE "${_source}" APPEND PROPERTY COMPILE_OPTIONS ${_options})
  endforeach()
endforeach()
