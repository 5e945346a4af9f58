# kestrone_add_lan_test(NAME SOURCES <files> [LIBS <targets>] [LABELS <labels>]
#                       [ENVIRONMENT <VAR=value>...] [TIMEOUT <seconds>])
# A QtTest executable that runs inside the scanner's namespace of the test LAN (through
# tests/lan/in-scanner, as root).  It requires the ctest fixture "kestrone_lan" (lan-up before,
# lan-down after, also after failures) and holds the resource lock "kestrone_lan", so LAN tests
# run one at a time while other tests run beside them.  Without root it is reported as skipped
# (exit 77).  The test finds the LAN's description through KES_LAN_ENV and can include
# "LanEnv.h" (TLanEnv: addresses, MACs, names, titles) and "LanTestMain.h" (KES_LAN_TEST_MAIN,
# a main() that refuses to run outside the scanner's namespace).
set(KESTRONE_LAN_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kestrone_add_lan_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    kestrone_add_test(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} LABELS lan ${T_LABELS}
        FIXTURES kestrone_lan TIMEOUT ${T_TIMEOUT} RUNNER ${KESTRONE_LAN_DIR}/in-scanner
        ENVIRONMENT KES_LAN_ENV=${KESTRONE_LAN_DIR}/lan.env ${T_ENVIRONMENT})
    target_include_directories(${name} PRIVATE ${KESTRONE_LAN_DIR})
    target_compile_definitions(${name} PRIVATE KESTRONE_LAN_ENV="${KESTRONE_LAN_DIR}/lan.env")
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK kestrone_lan)
endfunction()
