# Settings every target of the project shares: the language level and the warnings.
add_library(mosaro_options INTERFACE)
target_compile_features(mosaro_options INTERFACE cxx_std_20)
target_compile_options(mosaro_options INTERFACE -Wall -Wextra)
if("$ENV{CI}" STREQUAL "true")
  target_compile_options(mosaro_options INTERFACE -Werror)
endif()
