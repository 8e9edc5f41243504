# Reuse object files across build folders and worktrees when ccache is there.
find_program(QV_CCACHE ccache)
if(QV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${QV_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QV_CCACHE}")
endif()

# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)

if(QV_SANITIZE)
    message(STATUS "Sanitizers: ${QV_SANITIZE}")
    add_compile_options(-fsanitize=${QV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${QV_SANITIZE})
    if(QV_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC warns on each atomic_thread_fence in the Asio headers; the TSan runs judge the outcome.
        add_compile_options(-Wno-tsan)
    endif()
endif()

if(QV_BUILD_FUZZ)
    # Coverage feedback for libFuzzer in every library the fuzz targets reach.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Tests that exercise threads are labelled so the ThreadSanitizer build can run just them.
set_property(GLOBAL PROPERTY QV_CONCURRENCY_TEST_TARGETS "")
