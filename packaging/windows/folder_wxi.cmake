# Writes the WiX include that installs a folder beside the host: every file
# and folder under FOLDER, as they are, in the folder NAME beside the host,
# each folder removed again on uninstall, all in the component group GROUP.
# The package source finds the files under NAME/ beside it. The packages
# install the unpacked browser extension (NAME extension) and the page
# library (NAME page) this way.
#
#   cmake -D FOLDER=DIR -D NAME=NAME -D GROUP=GROUP -D OUTPUT=FILE -P folder_wxi.cmake
#
# Files are components of their own (their GUIDs made by wixl from the file);
# each folder also has one that removes it on uninstall, so that a folder
# holding only folders (such as _locales) goes too. wixl cannot make a GUID
# for a component without a file, so those are derived from the folder's
# path. The folders' components do not create their folders (CreateFolder):
# msiexec removes such a folder only after the host's folder, which it then
# leaves behind; a folder is created for the files in it, so an empty folder
# is not installed.

if(NOT FOLDER OR NOT NAME OR NOT GROUP OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -D FOLDER=DIR -D NAME=NAME -D GROUP=GROUP -D OUTPUT=FILE -P folder_wxi.cmake")
endif()
# Any fixed UUID: the namespace of the folders' component GUIDs.
set(folder_guid_namespace 6f1d3c52-8e0b-4a57-9c1e-2b7d84a0f3c6)

function(xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(component_refs "")
set(next_id 0)

# Appends to directories the Directory element of the folder FOLDER/relative
# (relative empty: FOLDER itself, installed as NAME) with its files and,
# recursively, its folders, and their components to component_refs; next_id
# numbers the elements.
function(add_folder relative indent)
  set(folder_key "${GROUP}Folder${next_id}")
  math(EXPR next_id "${next_id} + 1")
  set(prefix "")
  set(name "${NAME}")
  if(relative)
    set(prefix "${relative}/")
    get_filename_component(name "${relative}" NAME)
  endif()
  xml_text(name "${name}")
  string(UUID guid NAMESPACE ${folder_guid_namespace} NAME "${NAME}/${relative}" TYPE SHA1)
  string(APPEND directories
    "${indent}<Directory Id=\"${folder_key}\" Name=\"${name}\">\n"
    "${indent}  <Component Id=\"${folder_key}\" Guid=\"${guid}\" Win64=\"yes\">\n"
    "${indent}    <RemoveFolder Id=\"${folder_key}\" On=\"uninstall\"/>\n"
    "${indent}  </Component>\n")
  list(APPEND component_refs ${folder_key})

  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/${prefix}*")
  list(SORT entries)
  set(folders "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${FOLDER}/${entry}")
      list(APPEND folders "${entry}")
      continue()
    endif()
    set(file_key "${GROUP}File${next_id}")
    math(EXPR next_id "${next_id} + 1")
    get_filename_component(file_name "${entry}" NAME)
    xml_text(file_name "${file_name}")
    xml_text(source "${NAME}/${entry}")
    string(APPEND directories
      "${indent}  <Component Id=\"${file_key}\" Guid=\"*\" Win64=\"yes\">\n"
      "${indent}    <File Id=\"${file_key}\" Name=\"${file_name}\" Source=\"${source}\" KeyPath=\"yes\"/>\n"
      "${indent}  </Component>\n")
    list(APPEND component_refs ${file_key})
  endforeach()
  foreach(folder IN LISTS folders)
    add_folder("${folder}" "${indent}  ")
  endforeach()
  string(APPEND directories "${indent}</Directory>\n")
  set(directories "${directories}" PARENT_SCOPE)
  set(component_refs "${component_refs}" PARENT_SCOPE)
  set(next_id ${next_id} PARENT_SCOPE)
endfunction()

if(NOT IS_DIRECTORY "${FOLDER}")
  message(FATAL_ERROR "folder_wxi: ${FOLDER} is not a folder")
endif()
set(directories "")
add_folder("" "      ")
set(refs "")
foreach(ref IN LISTS component_refs)
  string(APPEND refs "      <ComponentRef Id=\"${ref}\"/>\n")
endforeach()
file(WRITE "${OUTPUT}"
  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
  "<!-- Made by folder_wxi.cmake: the folder ${NAME} beside the host. -->\n"
  "<Include>\n"
  "  <Fragment>\n"
  "    <DirectoryRef Id=\"HostFolder\">\n"
  "${directories}"
  "    </DirectoryRef>\n"
  "    <ComponentGroup Id=\"${GROUP}\">\n"
  "${refs}"
  "    </ComponentGroup>\n"
  "  </Fragment>\n"
  "</Include>\n")
