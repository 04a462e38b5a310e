# Small helpers shared by the CMake files of app/, tests/ and bench/.

set(KV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
set(KV_COMMON_PCH <QString> <QStringList> <QList> <QHash> <QMap> <QByteArray> <QDir> <QFileInfo>
  <memory> <optional> <vector> <functional> <string> <variant>)

# kv_library(<name> SOURCES ... [DEPENDS ...] [PCH ...])
# One static library per folder of app/; headers are included by their path from app/.
function(kv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/app")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  target_precompile_headers(${name} PRIVATE ${KV_COMMON_PCH})
endfunction()
