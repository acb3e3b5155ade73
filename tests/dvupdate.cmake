# SPDX-License-Identifier: MIT
if(TARGET dvupdate)
  devaro_test(dvupdate_test dvupdate/dvupdate_test.cpp dvupdate/dvupdate_linux_test.cpp)
  add_dependencies(dvupdate_test dvupdate)
  # Needs strace, which fails system calls on purpose.
  devaro_test(durable_copy_test dvupdate/durable_copy_test.cpp)
  add_dependencies(durable_copy_test dvupdate)
  devaro_test(host_refusals_test dvupdate/host_refusals_test.cpp)
  add_dependencies(host_refusals_test dvupdate)
endif()
