# The end-to-end tests that drive the real program run a second time against
# pelmora.exe under Wine when PELMORA_WINDOWS_BINARY names it (make test does,
# after make windows): the same test code, given the program to start. The
# harness (tests/harness/binary_harness.cpp) starts a .exe through wine in the
# prefix beside it, made by scripts/wine-prefix.sh (the Windows build's own).
set(PELMORA_WINDOWS_BINARY "" CACHE FILEPATH
    "pelmora.exe to run the end-to-end tests against under Wine as well")
if(PELMORA_WINDOWS_BINARY)
  get_filename_component(wine_prefix ${PELMORA_WINDOWS_BINARY} DIRECTORY)
  set(wine_prefix ${wine_prefix}/wine)
  gtest_discover_tests(test_program DISCOVERY_TIMEOUT 60
    TEST_PREFIX "wine."
    TEST_FILTER "BinaryTest.*:ElectionOverHttpTest.*:PaperVotesOverHttpTest.*:StationOverNetworkTest.*:SealedOverNetworkTest.*:ThisComputerAsStationTest.*:CrashTest.*:RehearsalOverHttpTest.*:Signals/OrderlyStopTest.*/SIGINT"
    PROPERTIES
      ENVIRONMENT "PELMORA_BINARY=${PELMORA_WINDOWS_BINARY}"
      FIXTURES_REQUIRED wine_binary)
  add_test(NAME wine.prefix_up COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh up
                                          ${wine_prefix})
  add_test(NAME wine.prefix_down COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh down
                                            ${wine_prefix})
  set_tests_properties(wine.prefix_up PROPERTIES FIXTURES_SETUP wine_binary)
  set_tests_properties(wine.prefix_down PROPERTIES FIXTURES_CLEANUP wine_binary)
endif()
