# Debian's hardening flags for the shipped programs (TEVO_HARDEN, on in the release preset): what
# `dpkg-buildflags` gives with hardening=+all, asked at configure time so that the build follows the
# distribution's choice instead of a copy of it. The hardening flags are told apart from the rest of Debian's
# flags (-O2, -g, path maps) by asking once with all hardening on and once with all of it off.
#
# Sets TEVO_HARDENING_COMPILE_FLAGS and TEVO_HARDENING_LINK_FLAGS in the caller's scope.

function(tevo_dpkg_buildflags options variable result)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=DEB_BUILD_OPTIONS --unset=DEB_${variable}_SET
                --unset=DEB_${variable}_APPEND --unset=DEB_${variable}_PREPEND --unset=DEB_${variable}_STRIP
                --unset=DEB_${variable}_MAINT_SET --unset=DEB_${variable}_MAINT_APPEND
                --unset=DEB_${variable}_MAINT_PREPEND --unset=DEB_${variable}_MAINT_STRIP
                DEB_BUILD_MAINT_OPTIONS=${options} ${TEVO_DPKG_BUILDFLAGS} --get ${variable}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed (${status})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${result} ${flags} PARENT_SCOPE)
endfunction()

# The flags of `variable` that hardening=+all adds to what hardening=-all gives.
function(tevo_hardening_flags variable result)
    tevo_dpkg_buildflags("hardening=+all" ${variable} hardened)
    tevo_dpkg_buildflags("hardening=-all" ${variable} plain)
    if(plain)
        list(REMOVE_ITEM hardened ${plain})
    endif()
    set(${result} ${hardened} PARENT_SCOPE)
endfunction()

include(CheckCXXCompilerFlag)
find_program(TEVO_DPKG_BUILDFLAGS dpkg-buildflags)
if(TEVO_DPKG_BUILDFLAGS)
    tevo_hardening_flags(CPPFLAGS cppflags)
    tevo_hardening_flags(CXXFLAGS cxxflags)
    tevo_hardening_flags(LDFLAGS ldflags)
    set(TEVO_HARDENING_COMPILE_FLAGS ${cppflags} ${cxxflags})
    set(TEVO_HARDENING_LINK_FLAGS ${ldflags})
    execute_process(COMMAND ${TEVO_DPKG_BUILDFLAGS} --query-features hardening OUTPUT_VARIABLE features)
    set(source "dpkg-buildflags")
else()
    # Not a Debian system: the same protections, each where the compiler has it.
    set(TEVO_HARDENING_COMPILE_FLAGS -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
    set(TEVO_HARDENING_LINK_FLAGS -Wl,-z,relro -Wl,-z,now)
    set(features "")
    set(source "built-in list, dpkg-buildflags not found")
endif()

# dpkg before 1.22 (Debian 12) has no stackclash and branch features; the compiler's own flags stand in for
# them there (on amd64 -fcf-protection, on arm64 -mbranch-protection=standard).
if(NOT features MATCHES "Feature: stackclash")
    check_cxx_compiler_flag(-fstack-clash-protection TEVO_HAS_STACK_CLASH_PROTECTION)
    if(TEVO_HAS_STACK_CLASH_PROTECTION)
        list(APPEND TEVO_HARDENING_COMPILE_FLAGS -fstack-clash-protection)
    endif()
endif()
if(NOT features MATCHES "Feature: branch")
    check_cxx_compiler_flag(-fcf-protection TEVO_HAS_CF_PROTECTION)
    check_cxx_compiler_flag(-mbranch-protection=standard TEVO_HAS_BRANCH_PROTECTION)
    if(TEVO_HAS_CF_PROTECTION)
        list(APPEND TEVO_HARDENING_COMPILE_FLAGS -fcf-protection)
    elseif(TEVO_HAS_BRANCH_PROTECTION)
        list(APPEND TEVO_HARDENING_COMPILE_FLAGS -mbranch-protection=standard)
    endif()
endif()

# Position-independent executables: Debian's compilers make them by default, and dpkg-buildflags then names no
# flag (it does where they are not the default). CMake's POSITION_INDEPENDENT_CODE is not used: it compiles the
# static libraries with -fPIC, whose interposable functions GCC will not inline: the time-warp day ran 7-10 %
# slower so, for nothing an executable needs.
if(NOT TEVO_DPKG_BUILDFLAGS)
    check_cxx_compiler_flag(-fPIE TEVO_HAS_PIE)
    if(TEVO_HAS_PIE)
        list(APPEND TEVO_HARDENING_COMPILE_FLAGS -fPIE)
        list(APPEND TEVO_HARDENING_LINK_FLAGS -pie)
    endif()
endif()

list(JOIN TEVO_HARDENING_COMPILE_FLAGS " " compileFlags)
list(JOIN TEVO_HARDENING_LINK_FLAGS " " linkFlags)
message(STATUS "Hardening (${source}): ${compileFlags}; linking: ${linkFlags}")
