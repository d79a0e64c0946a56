find_package(OpenSSL REQUIRED)
list(APPEND VOCALITH_DEPS OpenSSL::Crypto platform_paths platform_ml)
