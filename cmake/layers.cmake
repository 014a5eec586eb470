# One static library per layer of src/, linked to the layers src/layers.txt says it may use.
# A folder's CMakeLists.txt calls specrange_layer(FOLDER sources...).

add_library(specrange_headers INTERFACE)
target_include_directories(specrange_headers INTERFACE ${PROJECT_SOURCE_DIR}/src)

file(STRINGS ${PROJECT_SOURCE_DIR}/src/layers.txt specrangeLayerRows REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/layers.txt)

# The target of a folder, and what it may use.
function(specrange_layer_row folder targetVar usesVar)
  foreach(row IN LISTS specrangeLayerRows)
    string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
    list(POP_FRONT fields rowFolder rowTarget)
    if(rowFolder STREQUAL folder)
      set(${targetVar} ${rowTarget} PARENT_SCOPE)
      set(${usesVar} ${fields} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "src/layers.txt has no row for '${folder}'")
endfunction()

function(specrange_layer folder)
  specrange_layer_row(${folder} target uses)
  add_library(${target} STATIC ${ARGN})
  target_link_libraries(${target} PUBLIC specrange_headers)
  foreach(use IN LISTS uses)
    specrange_layer_row(${use} useTarget ignored)
    target_link_libraries(${target} PRIVATE ${useTarget})
  endforeach()
endfunction()
