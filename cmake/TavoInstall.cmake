# What `cmake --install` puts under the prefix, and the packages that find it:
#   lib/libtavo.so.1.1.2 (SONAME libtavo.so.1) with its links, bin/tavo,
#   include/tavo/ (tavo.h, TavoInterface.h, TavoEngine.h and what they include),
#   share/java/tavo-java{,-sources,-javadoc}.jar, lib/pkgconfig/tavo.pc,
#   lib/cmake/Tavo/ (find_package(Tavo 1.1 CONFIG) -> Tavo::tavo),
#   lib/python3/dist-packages/tavo/. `cpack -G DEB` packages the same under /usr.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Compatible within a major version: programs link libtavo.so.1 whatever the patch release.
set_target_properties(tavo PROPERTIES SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(tavo INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS tavo EXPORT TavoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS tavo_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# The public headers: the C interface and the C++ API with the two headers it includes.
set(TAVO_PUBLIC_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tavo)
install(FILES ${CMAKE_SOURCE_DIR}/include/tavo/tavo.h ${CMAKE_SOURCE_DIR}/Classes/TavoInterface.h
  ${CMAKE_SOURCE_DIR}/Classes/TavoEngine.h DESTINATION ${TAVO_PUBLIC_HEADER_DIR} COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/Classes/common/AudioFileMsg.h ${CMAKE_SOURCE_DIR}/Classes/common/TavoExport.h
  DESTINATION ${TAVO_PUBLIC_HEADER_DIR}/common COMPONENT development)

# pkg-config: relocatable, the prefix is found from the file's own place.
set(TAVO_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TAVO_PC_TO_PREFIX /${TAVO_PC_DIR} /)
string(REGEX REPLACE "/$" "" TAVO_PC_TO_PREFIX "${TAVO_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/tavo.pc.in ${CMAKE_BINARY_DIR}/tavo.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tavo.pc DESTINATION ${TAVO_PC_DIR} COMPONENT development)

# The CMake package.
set(TAVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tavo)
install(EXPORT TavoTargets NAMESPACE Tavo:: DESTINATION ${TAVO_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TavoConfig.cmake.in ${CMAKE_BINARY_DIR}/TavoConfig.cmake
  INSTALL_DESTINATION ${TAVO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TavoConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TavoConfig.cmake ${CMAKE_BINARY_DIR}/TavoConfigVersion.cmake
  DESTINATION ${TAVO_CMAKE_DIR} COMPONENT development)

# Programs that load the library without being built with its sanitizer (Python, the
# examples) need the ASan runtime first in the process; leak checks at their exit would
# report the interpreter's and the JVM's own allocations. ThreadSanitizer cannot run them.
set(TAVO_HOSTED_TESTS ON)
set(TAVO_HOSTED_PRELOAD "")
if(TAVO_SANITIZE MATCHES "address")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE TAVO_HOSTED_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(TAVO_HOSTED_ASAN_OPTIONS "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:use_sigaltstack=0")
elseif(TAVO_SANITIZE MATCHES "thread")
  set(TAVO_HOSTED_TESTS OFF)
endif()

add_subdirectory(${CMAKE_SOURCE_DIR}/python ${CMAKE_BINARY_DIR}/python-module)

# A Debian package of the same files.
set(CPACK_PACKAGE_NAME tavo)
set(CPACK_PACKAGE_VENDOR "Tavo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Story documents played as animated, voiced films: library, program, bindings")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tavo developers <tavo@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, default-jre-headless")
set(CPACK_GENERATOR DEB)
include(CPack)

# A fresh prefix serves the README's embedding examples, built against it alone.
if(TAVO_BUILD_TESTS AND TAVO_HOSTED_TESTS)
  set(TAVO_EMBEDDING_WORK ${CMAKE_BINARY_DIR}/embedding-test)
  set(TAVO_EMBEDDING_TEST ${CMAKE_SOURCE_DIR}/tests/install/embedding_test.py)
  add_test(NAME EmbeddingInstall
    COMMAND /usr/bin/python3 ${TAVO_EMBEDDING_TEST} install ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${TAVO_EMBEDDING_WORK})
  set_tests_properties(EmbeddingInstall PROPERTIES FIXTURES_SETUP TavoPrefix TIMEOUT 300)
  foreach(example c cxx python java)
    add_test(NAME Embedding_${example} COMMAND /usr/bin/python3 ${TAVO_EMBEDDING_TEST} ${example} ${TAVO_EMBEDDING_WORK})
    set_tests_properties(Embedding_${example} PROPERTIES FIXTURES_REQUIRED TavoPrefix TIMEOUT 300
      ENVIRONMENT "TAVO_TEST_PRELOAD=${TAVO_HOSTED_PRELOAD};${TAVO_HOSTED_ASAN_OPTIONS}")
  endforeach()
endif()
