# Helpers benchmark: the Histogram filter and the preview helper's mean level
# against a plain channel-port read (included from bench/CMakeLists.txt).
tessela_add_plugin(bench_channel_read
  OUTPUT_NAME "Bench Channel Read"
  PROPERTY_LIST ${CMAKE_CURRENT_LIST_DIR}/helpers_channel_read.pipl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers_channel_read.cpp)
add_executable(bench_helpers ${CMAKE_CURRENT_LIST_DIR}/helpers_bench.cpp)
target_link_libraries(bench_helpers PRIVATE tessela_host)
target_compile_definitions(bench_helpers PRIVATE TESSELA_PLUGIN_DIR="${TESSELA_OUTPUT_DIR}")
add_dependencies(bench_helpers bench_channel_read histogram_filter preview_helper)
