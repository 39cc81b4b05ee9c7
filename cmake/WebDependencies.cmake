# The header-only libraries of the browser build. Emscripten's toolchain searches only its own
# sysroot, so the host's copies of just these folders are linked into one include folder of the
# build tree (never the whole host include folder, whose system headers would shadow the
# sysroot's).
set(TOWN_HOST_INCLUDE "/usr/include" CACHE PATH "Where the host's glm, nlohmann and stb headers are")
set(_web_include "${CMAKE_BINARY_DIR}/host-include")
file(MAKE_DIRECTORY "${_web_include}")
foreach(dir glm nlohmann stb)
  if(NOT EXISTS "${TOWN_HOST_INCLUDE}/${dir}")
    message(FATAL_ERROR "${TOWN_HOST_INCLUDE}/${dir} is missing (scripts/bootstrap installs it)")
  endif()
  if(NOT EXISTS "${_web_include}/${dir}")
    file(CREATE_LINK "${TOWN_HOST_INCLUDE}/${dir}" "${_web_include}/${dir}" SYMBOLIC)
  endif()
endforeach()

add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE "${_web_include}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${_web_include}")
set(STB_INCLUDE_DIR "${_web_include}")

# Bad data is reported by exceptions; Emscripten turns them off unless asked. The browser's own
# wasm exceptions (every engine the page supports has them) rather than Emscripten's emulation in
# JavaScript, which wraps every call that may throw in a call out to the page: a tenth of the wasm.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
