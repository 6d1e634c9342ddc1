# zuv_compress(TARGET OUTPUTS_VAR FILE...): each FILE gzip-compressed as
# Debian ships documentation (at the highest level, without a name or a time
# in the header, so the bytes follow from the text alone), as NAME.gz in the
# calling folder's build folder; built with everything (the target TARGET),
# the .gz paths given back in OUTPUTS_VAR for the install rules.
function(zuv_compress target outputs_var)
  find_program(ZUV_GZIP gzip REQUIRED)
  set(outputs)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${copy}
      COMMAND ${ZUV_GZIP} -9nf ${copy}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND outputs ${copy}.gz)
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set(${outputs_var} ${outputs} PARENT_SCOPE)
endfunction()
