set(AREA_DEPS vocalith_testkit)
set(AREA_SANITIZE address thread)
