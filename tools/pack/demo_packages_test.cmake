# Test script: the demo packages still pack after a player installed a game into the program
# folder (an install leaves a .hgpackage there, which no package may carry), and the lobby
# package is newer than the program folder. Runs the packing script as the build does, into a
# site folder of its own. Arguments: those of demo_packages.cmake, SITE a scratch folder.
set(_planted "${DIST}/games/Sample/.hgpackage")
set(_plant FALSE)
if(IS_DIRECTORY "${DIST}/games/Sample" AND NOT EXISTS "${_planted}")
  set(_plant TRUE)
  file(WRITE "${_planted}" "package Sample\nversion 1\n")
endif()
file(REMOVE_RECURSE "${SITE}")
execute_process(COMMAND "${CMAKE_COMMAND}" -DPACK=${PACK} -DKEY=${KEY} -DGAMES=${GAMES} -DSITE=${SITE} -DDIST=${DIST}
                        -DLOBBY_STAGE=${LOBBY_STAGE} -DLOBBY_VERSION=${LOBBY_VERSION} "-DLOBBY_FILES=${LOBBY_FILES}"
                        -P ${SCRIPT}
                RESULT_VARIABLE _r)
if(_plant)
  file(REMOVE "${_planted}")
endif()
if(NOT _r EQUAL 0)
  message(FATAL_ERROR "packing failed after an install into the program folder")
endif()
foreach(_p Sample Gomoku ZXHallGate)
  foreach(_f "${_p}.tar.gz" "${_p}.manifest" "${_p}.manifest.sig")
    if(NOT EXISTS "${SITE}/${_f}")
      message(FATAL_ERROR "no ${_f} on the demo site")
    endif()
  endforeach()
endforeach()
file(STRINGS "${SITE}/ZXHallGate.manifest" _site REGEX "^version ")
file(STRINGS "${DIST}/.hgpackage" _folder REGEX "^version ")
string(REPLACE "version " "" _site "${_site}")
string(REPLACE "version " "" _folder "${_folder}")
if(NOT _site GREATER _folder)
  message(FATAL_ERROR "the lobby package (${_site}) is not newer than the program folder (${_folder})")
endif()
file(REMOVE_RECURSE "${SITE}")
