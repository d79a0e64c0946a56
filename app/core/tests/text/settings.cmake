# A fixed time zone and locale: the header writes the start in the user's own.
set(AREA_ENVIRONMENT "TZ=Europe/Vilnius" "LC_ALL=en_US.UTF-8")
# Transcript text goes through ICU buffers: also under AddressSanitizer.
set(AREA_SANITIZE address)
