# SPDX-License-Identifier: MIT
# Read by cpack: every file in the package carries the release's time unless the
# caller sets another, so that one source always gives the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_NIVRA_RELEASE_EPOCH})
endif()
