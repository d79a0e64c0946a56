find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
list(APPEND VOCALITH_DEPS platform_media)
list(APPEND VOCALITH_PRIVATE_DEPS PkgConfig::FFTW3F)
