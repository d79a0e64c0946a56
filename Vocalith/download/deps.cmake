list(APPEND VOCALITH_DEPS platform_http)
