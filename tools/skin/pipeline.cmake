# Build-time script of the skin pipeline, run in the program folder DIST after hallgate-skin:
#  1. hallgate-pack scrambles every picture the engine loads except JPEG files (the list is
#     MANIFEST.scramble, written by hallgate-skin).
#  2. hallgate-indexgen reads LoginScript\*List.ini with the generate flag; its binary
#     indexes become LoginScript\PicIdx.Bin, SndIdx.Bin and AniIdx.Bin (the lists stay).
# INDEXGEN and PACK are empty while those tools do not exist; the step is then skipped.
if(PACK)
  file(STRINGS "${MANIFEST}.scramble" _files)
  foreach(_f ${_files})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                            ${PACK} scramble "${DIST}/${_f}" "${DIST}/${_f}" RESULT_VARIABLE _r)
    if(NOT _r EQUAL 0)
      message(FATAL_ERROR "hallgate-pack could not scramble ${_f}")
    endif()
  endforeach()
else()
  message(STATUS "skin: pictures not scrambled (no hallgate-pack)")
endif()

if(INDEXGEN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${INDEXGEN} ${DIST}
                  RESULT_VARIABLE _r)
  if(NOT _r EQUAL 0)
    message(FATAL_ERROR "hallgate-indexgen failed on the skin's lists (${_r})")
  endif()
  foreach(_pair "生成PICIDX.BIN=PicIdx.Bin" "生成SNDIDX.BIN=SndIdx.Bin" "生成ANIIDX.BIN=AniIdx.Bin")
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _from)
    list(GET _pair 1 _to)
    file(COPY_FILE "${DIST}/生成/${_from}" "${DIST}/LoginScript/${_to}")
  endforeach()
  # The other outputs (regenerated lists, id headers, animation files) are not part of the folder.
  file(REMOVE_RECURSE "${DIST}/生成")
else()
  message(STATUS "skin: binary indexes not made (no hallgate-indexgen)")
endif()
