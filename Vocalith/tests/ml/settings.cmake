set(AREA_SANITIZE address)
