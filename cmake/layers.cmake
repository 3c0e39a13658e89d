# The layers of the host (src/) and of the tool (tools/): one static library
# per layer, each linking only the layers below it, so that code reaching
# back up to a layer above neither compiles nor links. A layer is a folder
# whose CMakeLists.txt makes it; its code includes by that folder's name
# ("platform/...", "provisioning/...").
set(DRIVESIGN_LINK_CHECK_MAIN ${PROJECT_BINARY_DIR}/link_check_main.cpp)
file(CONFIGURE OUTPUT ${DRIVESIGN_LINK_CHECK_MAIN} CONTENT "int main() { return 0; }\n")
function(drivesign_add_layer target)
  add_library(${target} STATIC ${ARGN})
  # The layer's headers are found through a folder that holds its own folder
  # alone, and a library's include folders reach only what links it: a layer
  # sees its own headers and those of the layers below, and an include of a
  # layer above (or beside) finds no file.
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  set(headers ${CMAKE_CURRENT_BINARY_DIR}/layer_headers)
  file(MAKE_DIRECTORY ${headers})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${headers}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${headers})
  # Every function and object in a section of its own, so that the host's
  # link keeps only what the host can reach.
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  # Every object of the layer, linked with the layers below it and nothing
  # else: a call into a layer above is an undefined symbol here, even where
  # a program's link would find it because the program pulled it in anyway.
  add_executable(${target}_link_check ${DRIVESIGN_LINK_CHECK_MAIN})
  target_link_libraries(${target}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()
