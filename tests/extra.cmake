# Pelmora built for the tests: its reference panel is a file that each test writes into its own
# working directory, so tests running in parallel never share a panel.
if(EXISTS ${CMAKE_SOURCE_DIR}/programs/Pelmora.cpp)
  add_executable(Pelmora_testpanel ${CMAKE_SOURCE_DIR}/programs/Pelmora.cpp)
  target_link_libraries(Pelmora_testpanel PRIVATE relmodels relcore)
  target_compile_definitions(Pelmora_testpanel PRIVATE REFERENCE_PANEL_PATH="test_panel.snpprofiledata.bin")
  add_dependencies(unit_tests Pelmora_testpanel)
endif()
