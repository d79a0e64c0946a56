find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(BLAS REQUIRED)
list(APPEND VOCALITH_DEPS Eigen3::Eigen BLAS::BLAS)
list(APPEND VOCALITH_DEPS platform_paths)
