# SPDX-License-Identifier: MIT
devaro_test(restamp_test restamp/restamp_test.cpp restamp/restamp_linux_test.cpp)
add_dependencies(restamp_test restamp)
devaro_test(restamp_long_prefix_test restamp/long_prefix_test.cpp)
add_dependencies(restamp_long_prefix_test restamp)
devaro_test(restamp_no_trace_test restamp/no_trace_test.cpp)
add_dependencies(restamp_no_trace_test restamp)
