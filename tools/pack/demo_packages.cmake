# Build-time script: signs the demo site's packages into SITE (NAME.tar.gz, NAME.manifest,
# NAME.manifest.sig), each packed from what the build made, never from the program folder a
# player installs into:
#   - every folder of GAMES (the sample games' own tree), as version 1;
#   - the lobby package ZXHallGate (the files LOBBY_FILES, staged in LOBBY_STAGE) as version
#     LOBBY_VERSION, newer than the version the program folder DIST is marked with (1), so the
#     demo's refused version updates the lobby.
# A package newer than everything it is made of is left as it is.
set(GAME_VERSION 1)
set(FOLDER_VERSION 1)

# Packs folder into SITE/name.tar.gz at version, unless that is up to date.
function(hg_pack folder name version)
  set(_archive "${SITE}/${name}.tar.gz")
  set(_manifest "${SITE}/${name}.manifest")
  set(_stale TRUE)
  if(EXISTS "${_archive}" AND EXISTS "${_manifest}" AND EXISTS "${_manifest}.sig")
    file(STRINGS "${_manifest}" _version_line REGEX "^version ")
    if(_version_line STREQUAL "version ${version}")
      set(_stale FALSE)
      file(GLOB_RECURSE _inputs LIST_DIRECTORIES false "${folder}/*")
      foreach(_f ${_inputs} "${KEY}" "${PACK}")
        if("${_f}" IS_NEWER_THAN "${_archive}")
          set(_stale TRUE)
        endif()
      endforeach()
    endif()
  endif()
  if(NOT _stale)
    return()
  endif()
  execute_process(COMMAND "${PACK}" package "${KEY}" "${folder}" "${_archive}" "${version}" RESULT_VARIABLE _r)
  if(NOT _r EQUAL 0)
    message(FATAL_ERROR "hallgate-pack could not make ${_archive}")
  endif()
endfunction()

file(MAKE_DIRECTORY "${SITE}")
if(IS_DIRECTORY "${GAMES}")
  file(GLOB _games LIST_DIRECTORIES true "${GAMES}/*")
  foreach(_g ${_games})
    if(IS_DIRECTORY "${_g}")
      get_filename_component(_name "${_g}" NAME)
      hg_pack("${_g}" "${_name}" ${GAME_VERSION})
    endif()
  endforeach()
else()
  message(STATUS "No sample games in ${GAMES}; no game packages")
endif()

if(LOBBY_FILES)
  file(MAKE_DIRECTORY "${LOBBY_STAGE}")
  foreach(_f ${LOBBY_FILES})
    get_filename_component(_n "${_f}" NAME)
    file(COPY_FILE "${_f}" "${LOBBY_STAGE}/${_n}" ONLY_IF_DIFFERENT)
  endforeach()
  hg_pack("${LOBBY_STAGE}" ZXHallGate ${LOBBY_VERSION})
  # The program folder as built is version 1 of the lobby package (an install from the site
  # writes its own version here; a new build of the same folder is version 1 again).
  file(WRITE "${DIST}/.hgpackage" "package ZXHallGate\nversion ${FOLDER_VERSION}\n")
endif()
