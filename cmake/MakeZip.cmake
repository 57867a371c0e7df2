# SPDX-License-Identifier: MIT
# Packs files into a zip that depends on nothing but their contents and names:
#   cmake -DZIP=<zip> -DOUT=<file.zip> -DSTAGE=<scratch folder> -DFILES=<a|b|...>
#         -DEPOCH=<seconds> -P MakeZip.cmake
# Each file goes in under its own name, in the order given, at the top of the zip.
# Its time is EPOCH (UTC), its mode 755 for a program (.exe, .scr) and 644 for the
# rest, and zip stores no owner, no extra times and no folders (-X -D).
foreach(variable ZIP OUT STAGE FILES EPOCH)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "MakeZip.cmake: ${variable} is not set")
    endif()
endforeach()
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" files "${FILES}")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
set(names)
foreach(path IN LISTS files)
    get_filename_component(name "${path}" NAME)
    set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(name MATCHES "\\.(exe|scr)$")
        list(APPEND mode OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
    endif()
    file(COPY "${path}" DESTINATION "${STAGE}" FILE_PERMISSIONS ${mode})
    list(APPEND names "${name}")
endforeach()
execute_process(COMMAND touch -d "@${EPOCH}" ${names} WORKING_DIRECTORY "${STAGE}"
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "MakeZip.cmake: touch failed")
endif()
file(REMOVE "${OUT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC "${ZIP}" -X -D -9 -q "${OUT}" ${names}
    WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE failed)
if(failed)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "MakeZip.cmake: zip failed")
endif()
