# The numeric pieces read raw buffers and outside data: run them under AddressSanitizer too.
set(AREA_SANITIZE address)
