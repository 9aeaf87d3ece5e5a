# The layers as the link lines state them: a source may include a header of
# its own library or of a library it links (directly, or through a PUBLIC
# link of one it links). zuva_check_layers() gives every library and program
# a build step that fails, naming the file and the line, on any other
# include: removing a library from a link line breaks the build exactly where
# the code uses it.

# The zuva_* libraries `target` may include from: itself and what it links.
function(_zuva_layer_closure target out)
  set(seen ${target})
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo "")
  endif()
  while(todo)
    list(POP_FRONT todo lib)
    if(NOT lib MATCHES "^zuva_" OR NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND todo ${more})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_zuva_layer_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(files "")
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.(cpp|h)$" AND NOT s MATCHES "^\\$<")
      get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${dir}")
      if(abs MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT abs MATCHES "_autogen/")
        list(APPEND files "${abs}")
      endif()
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# `libraries`: the libraries whose headers are owned; `targets`: what is checked.
function(zuva_check_layers)
  cmake_parse_arguments(L "" "" "LIBRARIES;TARGETS" ${ARGN})
  set(owners "")
  foreach(lib IN LISTS L_LIBRARIES)
    _zuva_layer_sources(${lib} files)
    foreach(f IN LISTS files)
      if(f MATCHES "\\.h$")
        file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${f}")
        string(APPEND owners "set(\"OWNER_${rel}\" ${lib})\n")
      endif()
    endforeach()
  endforeach()
  foreach(target IN LISTS L_TARGETS)
    _zuva_layer_closure(${target} allowed)
    _zuva_layer_sources(${target} files)
    set(layerFile "${CMAKE_BINARY_DIR}/layers/${target}.cmake")
    file(WRITE "${layerFile}" "set(TARGET \"${target}\")\nset(ROOT \"${PROJECT_SOURCE_DIR}\")\n"
      "set(ALLOWED \"${allowed}\")\nset(FILES \"${files}\")\n${owners}")
    set(stamp "${CMAKE_BINARY_DIR}/layers/${target}.stamp")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND ${CMAKE_COMMAND} -DLAYER_FILE=${layerFile} -DSTAMP=${stamp}
              -P "${PROJECT_SOURCE_DIR}/cmake/checklayers.cmake"
      DEPENDS ${files} "${layerFile}" "${PROJECT_SOURCE_DIR}/cmake/checklayers.cmake"
      COMMENT "Checking the includes of ${target} against its link line" VERBATIM)
    add_custom_target(${target}_layers DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_layers)
  endforeach()
endfunction()
