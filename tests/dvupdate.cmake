if(TARGET dvupdate)
  devaro_test(dvupdate_test dvupdate/dvupdate_test.cpp)
  add_dependencies(dvupdate_test dvupdate)
endif()
