# Configures small projects that use cmake/KvTargets.cmake and checks that the configure
# step refuses a layer without UI that links Qt Widgets, directly, through another target
# or privately, and accepts one that does not.
# Run: cmake -DKV_SOURCE_DIR=<repository> -DKV_WORK_DIR=<scratch folder> [-DKV_GENERATOR=Ninja]
#      -P check_no_widgets.cmake

if(NOT KV_SOURCE_DIR OR NOT KV_WORK_DIR)
  message(FATAL_ERROR "KV_SOURCE_DIR and KV_WORK_DIR are required")
endif()

if(NOT KV_GENERATOR)
  set(KV_GENERATOR Ninja)
endif()
set(failures "")

# configure_case(<name> <expect: ok|refused> <expected text or ""> <CMake lines>)
function(configure_case name expect expected body)
  set(dir "${KV_WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/src")
  file(WRITE "${dir}/src/unit.cpp" "int unit() { return 0; }\n")
  file(WRITE "${dir}/src/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.25)\n"
    "project(KvCheck LANGUAGES CXX)\n"
    "include(\"${KV_SOURCE_DIR}/cmake/KvTargets.cmake\")\n"
    "add_library(Qt6::Core INTERFACE IMPORTED)\n"
    "add_library(Qt6::Gui INTERFACE IMPORTED)\n"
    "set_target_properties(Qt6::Gui PROPERTIES INTERFACE_LINK_LIBRARIES Qt6::Core)\n"
    "add_library(Qt6::Widgets INTERFACE IMPORTED)\n"
    "set_target_properties(Qt6::Widgets PROPERTIES INTERFACE_LINK_LIBRARIES Qt6::Gui)\n"
    "${body}\n"
    "kv_check_no_widgets()\n")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${dir}/src" -B "${dir}/build" -G "${KV_GENERATOR}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(outcome ok)
  if(NOT result EQUAL 0)
    set(outcome refused)
  endif()
  if(NOT outcome STREQUAL expect)
    set(failures "${failures}\n  ${name}: ${outcome}, expected ${expect}\n${err}" PARENT_SCOPE)
    return()
  endif()
  if(expected)
    string(REPLACE "\n" " " flat "${err}")
    string(REGEX REPLACE " +" " " flat "${flat}")
    string(FIND "${flat}" "${expected}" at)
    if(at EQUAL -1)
      set(failures "${failures}\n  ${name}: the message does not name \"${expected}\":\n${err}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

configure_case(state_links_core ok ""
  "kv_library(app_screen_demo_state SOURCES unit.cpp DEPENDS Qt6::Core)
   kv_library(app_screen_demo SOURCES unit.cpp DEPENDS app_screen_demo_state Qt6::Widgets)")

configure_case(state_links_widgets refused "app_screen_demo_state -> Qt6::Widgets"
  "kv_library(app_screen_demo_state SOURCES unit.cpp DEPENDS Qt6::Core Qt6::Widgets)")

configure_case(core_layer_through_another refused "app_database -> app_theme -> Qt6::Widgets"
  "kv_library(app_theme SOURCES unit.cpp DEPENDS Qt6::Widgets)
   kv_library(app_database SOURCES unit.cpp DEPENDS app_theme)")

configure_case(state_links_widgets_privately refused "app_screen_demo_state -> helper -> Qt6::Widgets"
  "add_library(helper STATIC unit.cpp)
   target_link_libraries(helper PRIVATE Qt6::Widgets)
   kv_library(app_screen_demo_state SOURCES unit.cpp DEPENDS helper)")

if(failures)
  message(FATAL_ERROR "The configure-time check of the layers without UI failed:${failures}")
endif()
message(STATUS "The configure-time check refuses Widgets in every layer without UI")
