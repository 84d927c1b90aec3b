# A fuzz build: every library is compiled with the coverage libFuzzer follows and with AddressSanitizer and
# UBSan, and tests/fuzz links one fuzz_<name> program per target. A compiler without libFuzzer (g++) builds
# as usual and the fuzz programs are left out; the corpus replay test is built either way.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
check_cxx_source_compiles(
    "#include <cstddef>
     #include <cstdint>
     extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
    QVN4_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(QVN4_HAVE_LIBFUZZER)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
else()
    message(WARNING "QVN4_FUZZ: ${CMAKE_CXX_COMPILER_ID} cannot link -fsanitize=fuzzer; the fuzz programs are skipped")
endif()
