# CPack runs this after staging the packages' files, before it packs them:
# every ELF file (the programs, the video encoder module) is stripped as
# Debian's dh_strip does it, of its symbols and of the .comment and .note
# sections, where the compiler and linker leave their version strings.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_ZUV_STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded
    "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot strip ${file}")
  endif()
endforeach()
