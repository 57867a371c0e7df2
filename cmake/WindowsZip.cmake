# SPDX-License-Identifier: MIT
# The download for Windows: nivra-<version>-win32.zip (or -win64.zip) at the top of
# the build folder, built with everything else. It holds the programs, stripped,
# LICENSE.txt and README.txt (Windows' line ends, both), nothing else, and one source
# gives the same zip byte for byte (cmake/MakeZip.cmake).

# The programs in the download, by target, each under its own file name.
set(NIVRA_ZIP_PROGRAMS nivra nivra-scr)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(NIVRA_ZIP ${PROJECT_BINARY_DIR}/nivra-${PROJECT_VERSION}-win64.zip)
else()
    set(NIVRA_ZIP ${PROJECT_BINARY_DIR}/nivra-${PROJECT_VERSION}-win32.zip)
endif()
find_program(NIVRA_ZIP_TOOL zip)
if(NOT NIVRA_ZIP_TOOL)
    message(WARNING "zip not found: no download for Windows")
    unset(NIVRA_ZIP)
    return()
endif()

set(text ${PROJECT_BINARY_DIR}/zip-text)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${text}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
# The read-me's title, with the version in it, underlined to its length.
set(readme ${PROJECT_SOURCE_DIR}/windows/README.txt)
file(STRINGS ${readme} title LIMIT_COUNT 1)
string(CONFIGURE "${title}" title @ONLY)
string(LENGTH "${title}" length)
string(REPEAT "=" ${length} NIVRA_TITLE_UNDERLINE)
configure_file(${readme} ${text}/README.txt @ONLY NEWLINE_STYLE CRLF)
set(NIVRA_ZIP_FILES)
foreach(program IN LISTS NIVRA_ZIP_PROGRAMS)
    # The linker stamps no time into the program, so that it builds the same each time.
    set_property(TARGET ${program} APPEND PROPERTY LINK_OPTIONS -Wl,--no-insert-timestamp)
    # Stripped as it is built (windows/CMakeLists.txt), its symbols kept beside it.
    list(APPEND NIVRA_ZIP_FILES $<TARGET_FILE:${program}>)
endforeach()
list(APPEND NIVRA_ZIP_FILES ${text}/LICENSE.txt ${text}/README.txt)
list(JOIN NIVRA_ZIP_FILES "|" files)

add_custom_command(OUTPUT ${NIVRA_ZIP}
    COMMAND ${CMAKE_COMMAND} -DZIP=${NIVRA_ZIP_TOOL} -DOUT=${NIVRA_ZIP} -DSTAGE=${PROJECT_BINARY_DIR}/zip
        -DFILES=${files} -DEPOCH=${NIVRA_RELEASE_EPOCH} -P ${CMAKE_CURRENT_LIST_DIR}/MakeZip.cmake
    DEPENDS ${NIVRA_ZIP_PROGRAMS} ${text}/LICENSE.txt ${text}/README.txt ${CMAKE_CURRENT_LIST_DIR}/MakeZip.cmake
    COMMENT "Packing the download ${NIVRA_ZIP}"
    VERBATIM)
add_custom_target(nivra-zip ALL DEPENDS ${NIVRA_ZIP})
