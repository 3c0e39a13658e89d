# Copies the page library into DESTINATION as its npm package holds it:
# extension/page/package.json and the files its "files" names. That list is
# the one list of the library's files; the Debian package (debian/rules) and
# the Windows packages (scripts/package-windows.sh) both ship what it names.
#
#   cmake -D DESTINATION=DIR -P cmake/page_library.cmake
#
# The files are installed readable by everyone, whatever their modes in the
# checkout.

if(NOT DESTINATION)
  message(FATAL_ERROR "usage: cmake -D DESTINATION=DIR -P page_library.cmake")
endif()
get_filename_component(page "${CMAKE_CURRENT_LIST_DIR}/../extension/page" ABSOLUTE)
file(READ "${page}/package.json" manifest)
string(JSON count LENGTH "${manifest}" files)

set(sources "${page}/package.json")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${manifest}" files ${index})
  # A file of the folder itself, by its plain name: no folders, patterns or
  # paths that lead elsewhere.
  if(name MATCHES "[/*?]" OR NOT EXISTS "${page}/${name}" OR IS_DIRECTORY "${page}/${name}")
    message(FATAL_ERROR "page_library: \"files\" of ${page}/package.json names ${name}, which is no file of ${page}")
  endif()
  list(APPEND sources "${page}/${name}")
endforeach()

file(COPY ${sources} DESTINATION "${DESTINATION}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
