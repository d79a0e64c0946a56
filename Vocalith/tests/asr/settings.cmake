# The decoder reads raw tensor memory through strides: run it under AddressSanitizer too.
set(AREA_DEPS vocalith_testkit_asr)
set(AREA_SANITIZE address)
