# Run at install time, first with zuv_prefix_step "open", last with "close":
# lets an install go into a folder whose path holds a backslash.
#
# CMake's file installer takes a backslash in a destination for a folder
# separator when it makes the destination's folders: for the prefix a\b it
# makes a/b/bin beside the real target, then stops ("a\b/bin is not a
# directory"). So such an install goes through a symbolic link to the real
# folder, made in a new temporary folder whose path holds no backslash; the
# install manifest is given the real paths, and the link is removed at the
# end. Every path here stays in a variable: none is parsed again as code.
if(zuv_prefix_step STREQUAL "open")
  set(zuv_install_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  if(NOT zuv_install_root MATCHES "\\\\")
    return()
  endif()
  execute_process(COMMAND mkdir -p -- "${zuv_install_root}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot make the install folder ${zuv_install_root}")
  endif()
  execute_process(COMMAND mktemp -d -t zuv-install.XXXXXX
    OUTPUT_VARIABLE zuv_link_folder OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR zuv_link_folder MATCHES "\\\\")
    message(FATAL_ERROR "cannot make a temporary folder without a backslash in its path for installing into "
      "${zuv_install_root} (TMPDIR is \"$ENV{TMPDIR}\")")
  endif()
  set(zuv_link "${zuv_link_folder}/prefix")
  execute_process(COMMAND ln -s -- "${zuv_install_root}" "${zuv_link}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot link ${zuv_link} to ${zuv_install_root}")
  endif()
  message(STATUS "Installing into ${zuv_install_root} through the link ${zuv_link}")
  set(zuv_real_destdir "$ENV{DESTDIR}")
  set(zuv_real_prefix "${CMAKE_INSTALL_PREFIX}")
  set(ENV{DESTDIR} "")
  set(CMAKE_INSTALL_PREFIX "${zuv_link}")
elseif(zuv_prefix_step STREQUAL "close" AND DEFINED zuv_link)
  string(REPLACE "${zuv_link}" "${zuv_install_root}" CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}")
  file(REMOVE "${zuv_link}")
  file(REMOVE_RECURSE "${zuv_link_folder}")
  set(ENV{DESTDIR} "${zuv_real_destdir}")
  set(CMAKE_INSTALL_PREFIX "${zuv_real_prefix}")
  unset(zuv_link)
endif()
