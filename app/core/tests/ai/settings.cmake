# A fixed time zone and locale: the notes header writes the start in the user's own.
set(AREA_ENVIRONMENT "TZ=Europe/Vilnius" "LC_ALL=en_US.UTF-8")
# Answers of network peers are parsed here: also under AddressSanitizer.
set(AREA_SANITIZE address)
