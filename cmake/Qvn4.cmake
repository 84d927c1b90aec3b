# One static library per source folder: every .cpp and .h of the folder (not its subfolders) goes in.
# A folder with no sources yet is an interface library, so the layering stays the same as it fills.
function(qvn4_add_library name)
    cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(sources)
        add_library(qvn4_${name} STATIC ${sources})
        target_include_directories(qvn4_${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(qvn4_${name} PUBLIC ${ARG_PUBLIC_DEPS})
    else()
        add_library(qvn4_${name} INTERFACE)
        target_include_directories(qvn4_${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(qvn4_${name} INTERFACE ${ARG_PUBLIC_DEPS})
    endif()
    add_library(qvn4::${name} ALIAS qvn4_${name})
endfunction()

# One test program per source folder: tests/<folder>/*_test.cpp, with the shared test main.
function(qvn4_add_test_folder folder)
    cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    if(NOT sources)
        return()
    endif()
    add_executable(tests_${folder} ${sources})
    target_link_libraries(tests_${folder} PRIVATE qvn4_test_support ${ARG_DEPS})
    set(environment "QT_QPA_PLATFORM=offscreen;QVN4_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(tests_${folder}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${ARG_TIMEOUT})
    # Every test once more, all in one process in a random order: state one test leaves behind for another
    # shows up here.
    add_test(NAME tests_${folder}.AllInOneProcessShuffled COMMAND tests_${folder} --gtest_shuffle)
    set_tests_properties(tests_${folder}.AllInOneProcessShuffled PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 900)
endfunction()
