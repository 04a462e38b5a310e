# Small helpers shared by the CMake files of app/, tests/ and bench/.

set(KV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
set(KV_COMMON_PCH <QString> <QStringList> <QList> <QHash> <QMap> <QByteArray> <QDir> <QFileInfo>
  <memory> <optional> <vector> <functional> <string> <variant>)
# Precompiled headers cost about 160 MB per target and keep ccache from caching the
# compilations that use them, so they are off unless asked for.
option(KV_PCH "Precompile the common headers of every target" OFF)

# kv_precompile_common(<target> [extra headers...])
function(kv_precompile_common target)
  if(KV_PCH)
    target_precompile_headers(${target} PRIVATE ${KV_COMMON_PCH} ${ARGN})
  endif()
endfunction()

# The targets that hold no UI: they never link Qt Widgets, not even through a dependency.
# Every target whose name ends in "_state" (a screen area's state classes) is held to the
# same rule; kv_check_no_widgets() enforces both at the end of the configure step.
set(KV_NO_WIDGETS_TARGETS
  app_core app_models app_database app_services app_coins app_photo_metadata app_settings_feature app_platform app_vision
  app_trash app_photo_trash app_photo_library app_duplicates app_locations
  app_book_pages
  kv_test_support)

# kv_library(<name> SOURCES ... [DEPENDS ...] [PCH ...])
# One library per folder of app/ (static, or shared with KV_SHARED_LAYERS); headers are
# included by their path from app/.
function(kv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(KV_SHARED_LAYERS)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/app")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  kv_precompile_common(${name})
  set_property(GLOBAL APPEND PROPERTY KV_LIBRARIES ${name})
endfunction()

# Sets <out> to the chain "a -> b -> Qt6::Widgets" by which <target> reaches Qt Widgets
# through its link libraries, or to "" when it does not.
function(kv_widgets_chain target out)
  set(queue ${target})
  set(seen ${target})
  string(MAKE_C_IDENTIFIER "${target}" key)
  set(chain_${key} ${target})
  set(found "")
  while(queue)
    list(POP_FRONT queue current)
    string(MAKE_C_IDENTIFIER "${current}" current_key)
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current_real ${aliased})
    else()
      set(current_real ${current})
    endif()
    set(links "")
    get_target_property(type ${current_real} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(own ${current_real} LINK_LIBRARIES)
      if(own)
        list(APPEND links ${own})
      endif()
    endif()
    get_target_property(iface ${current_real} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    foreach(link IN LISTS links)
      # $<LINK_ONLY:x> still links x; any other generator expression is left alone.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link MATCHES "^\\$<" OR link IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${link})
      string(MAKE_C_IDENTIFIER "${link}" link_key)
      set(chain_${link_key} "${chain_${current_key}} -> ${link}")
      if(link MATCHES "^Qt[0-9]*::Widgets$")
        set(found "${chain_${link_key}}")
        break()
      endif()
      if(TARGET ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
    if(found)
      break()
    endif()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Refuses to configure when a target that holds no UI reaches Qt Widgets.
function(kv_check_no_widgets)
  get_property(libraries GLOBAL PROPERTY KV_LIBRARIES)
  set(checked ${KV_NO_WIDGETS_TARGETS})
  foreach(library IN LISTS libraries)
    if(library MATCHES "_state$")
      list(APPEND checked ${library})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES checked)
  set(faults "")
  foreach(target IN LISTS checked)
    if(NOT TARGET ${target})
      continue()
    endif()
    kv_widgets_chain(${target} chain)
    if(chain)
      string(APPEND faults "\n  ${chain}")
    endif()
  endforeach()
  if(faults)
    message(FATAL_ERROR "These targets hold no UI and must not link Qt Widgets:${faults}")
  endif()
endfunction()
